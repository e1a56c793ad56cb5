// Named data: byte blocks found among the program's embedded resources or as files, shared by
// name and reference-counted. The bytes are read-only and stay valid until the item is destroyed.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "dx/data/resources.h"

namespace dx {

// One opened item. A resource item points into the program image; a file item owns a
// read-only mapping of the file (at most dxfilecap bytes).
struct DXFILE {
  int file = -1;            // open file descriptor, -1 for a resource
  void* mapping = nullptr;  // start of the mapped view, null for a resource
  uint32_t size = 0;        // bytes available at `bytes`
  const unsigned char* bytes = nullptr;
  int32_t references = 0;  // holders; 0 for an item never opened by name
  std::string name;        // the name given to dxopendata, empty otherwise
};

inline constexpr uint32_t dxfilecap = 0x20000000;  // files are mapped up to 512 MiB

extern std::set<DXFILE*> dxdataitems;               // every live item
extern std::map<std::string, DXFILE*> dxdatanames;  // live items by name (byte-wise compare)

// A raw-data resource of that name, else the file of that path (relative to the current
// directory). The caller holds one reference. Null when neither exists.
DXFILE* dxopendata(const char* name);
// The resource (name, numbered type) or (name, type name) of the module; 0 references, unnamed.
DXFILE* dxopenresource(const ResourceModule* module, const char* name, unsigned type);
DXFILE* dxopenresource(const ResourceModule* module, const char* name, const char* typeName);
// The whole regular file (capped at dxfilecap bytes); null when missing, empty, not a regular
// file or not mappable. 0 references, unnamed.
DXFILE* dxopenfile(const char* path);
// The item's bytes, or null for a null item.
const unsigned char* dxdatabytes(const DXFILE* item);
// Gives up one reference; destroys the item when none is left. Null or dead pointers: nothing.
void dxclosedata(DXFILE* item);
// Closes everything (tear-down).
void dxclosealldata();

}  // namespace dx
