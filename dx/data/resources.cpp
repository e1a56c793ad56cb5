// Lookup in the table of embedded resources.
#include "dx/data/resources.h"

#include <cstring>

namespace dx {

// Programs that embed no resources (most tests) link this empty module; the build's
// generated table overrides it in the game.
__attribute__((weak)) extern const ResourceModule dxprogramresources = {nullptr, 0};

const ResourceEntry* dxfindresource(const ResourceModule* module, const char* name, unsigned type,
                                    const char* typeName) {
  if (!module || !name) return nullptr;
  for (size_t i = 0; i < module->count; ++i) {
    const ResourceEntry& e = module->entries[i];
    if (!e.name || std::strcmp(e.name, name) != 0) continue;
    if (type != 0
            ? e.type == type
            : (e.type == 0 && typeName && e.typeName && std::strcmp(e.typeName, typeName) == 0))
      return &e;
  }
  return nullptr;
}

}  // namespace dx
