// Named data over the embedded resource table and read-only file mappings.
#include "dx/data/data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "dx/core/state.h"

namespace dx {

// Opens named byte blocks, from the resource table or from mapped files, and registers each as a
// live item. dxopendata shares items by name and counts holders; dxopenresource and dxopenfile
// make a new unnamed item on each successful call. dxdataitems lets dxclosedata recognise a dead
// pointer before reading through it, so an item must be in that set for as long as it exists.
std::set<DXFILE*> dxdataitems;
std::map<std::string, DXFILE*> dxdatanames;

namespace {

DXFILE* itemForResource(const ResourceEntry* entry) {
  if (!entry || entry->size == 0 || !entry->bytes) return nullptr;
  auto* item = new (std::nothrow) DXFILE;
  if (!item) return nullptr;
  item->size = entry->size;
  item->bytes = entry->bytes;
  dxdataitems.insert(item);
  return item;
}

}  // namespace

DXFILE* dxopenresource(const ResourceModule* module, const char* name, unsigned type) {
  // Type 0 would make the lookup match by type name, and there is none here.
  if (type == 0) return nullptr;
  return itemForResource(dxfindresource(module, name, type, nullptr));
}

DXFILE* dxopenresource(const ResourceModule* module, const char* name, const char* typeName) {
  if (!typeName) return nullptr;
  return itemForResource(dxfindresource(module, name, 0, typeName));
}

DXFILE* dxopenfile(const char* path) {
  if (!path || !*path) return nullptr;
  // Non-blocking open so that a FIFO or device dropped under a resource's name cannot hang us.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // An empty file is refused here because mmap rejects a zero length.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return nullptr;
  }
  // Compared in 64 bits before narrowing: a 5 GiB size gives the cap, where a plain cast would
  // wrap to 1 GiB.
  uint32_t size = static_cast<uint64_t>(st.st_size) >= dxfilecap
                      ? dxfilecap
                      : static_cast<uint32_t>(st.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (view == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  ::posix_madvise(view, size, POSIX_MADV_SEQUENTIAL);
  auto* item = new (std::nothrow) DXFILE;
  if (!item) {
    ::munmap(view, size);
    ::close(fd);
    return nullptr;
  }
  item->file = fd;
  item->mapping = view;
  item->size = size;
  item->bytes = static_cast<const unsigned char*>(view);
  dxdataitems.insert(item);
  return item;
}

DXFILE* dxopendata(const char* name) {
  if (!name) return nullptr;
  if (auto found = dxdatanames.find(name); found != dxdatanames.end()) {
    // A name already open is answered from the registry, without looking at the resources or the
    // disk again.
    ++found->second->references;
    return found->second;
  }
  const ResourceModule* module = dxstate.dxinstance ? dxstate.dxinstance : &dxprogramresources;
  DXFILE* item = dxopenresource(module, name, RT_RCDATA);
  // The file is tried only when no resource has the name, so an embedded block hides a file of the
  // same name.
  if (!item) item = dxopenfile(name);
  if (!item) return nullptr;
  item->name = name;
  item->references = 1;
  dxdatanames[item->name] = item;
  return item;
}

const unsigned char* dxdatabytes(const DXFILE* item) { return item ? item->bytes : nullptr; }

void dxclosedata(DXFILE* item) {
  if (!item || !dxdataitems.count(item)) return;
  // An unnamed item starts at 0 references and goes at its first close; a name opened twice needs
  // two closes.
  if (item->references > 0) --item->references;
  if (item->references != 0) return;
  dxdataitems.erase(item);
  // The name lives inside the item, so this has to come before the delete.
  if (!item->name.empty()) dxdatanames.erase(item->name);
  if (item->mapping) ::munmap(item->mapping, item->size);
  if (item->file >= 0) ::close(item->file);
  delete item;
}

// Each pass gives up one reference, so an item with three holders takes three passes. Pointers
// still held by callers are dead afterwards.
void dxclosealldata() {
  while (!dxdataitems.empty()) dxclosedata(*dxdataitems.begin());
}

}  // namespace dx
