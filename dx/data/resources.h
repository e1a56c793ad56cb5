// The program's embedded resources: named byte blocks linked into the executable.
#pragma once

#include <cstddef>

namespace dx {

enum : unsigned {
  RT_CURSOR = 1,   // a Windows .cur file image (one two-colour 32 x 32 cursor with its hot spot)
  RT_BITMAP = 2,   // a DIB: BITMAPINFOHEADER, colour table, pixels (no file header)
  RT_RCDATA = 10,  // raw data
};

// One block; type is a number, or 0 with typeName set (for example "MIDI").
struct ResourceEntry {
  const char* name;
  unsigned type;
  const char* typeName;
  const unsigned char* bytes;  // valid for the life of the process
  unsigned size;
};

struct ResourceModule {
  const ResourceEntry* entries;
  size_t count;
};

// The executable's own resources. The build's generated table defines it; programs that
// link no table (most tests) see an empty module.
extern const ResourceModule dxprogramresources;

// The block with this name and type (type 0 means: match typeName), or null.
const ResourceEntry* dxfindresource(const ResourceModule* module, const char* name, unsigned type,
                                    const char* typeName);

}  // namespace dx
