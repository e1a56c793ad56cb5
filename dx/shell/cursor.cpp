// The cursor rule on SDL2, and two-colour cursors read from .cur file images.
#include "dx/shell/cursor.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dx/core/state.h"
#include "dx/data/resources.h"
#include "dx/shell/curfile.h"
#include "dx/shell/input.h"
#include "dx/shell/platform.h"

namespace dx {

struct DxCursor {
  bool system = false;
  SDL_SystemCursor systemid = SDL_SYSTEM_CURSOR_ARROW;
  CursorImage image;
  SDL_Cursor* made = nullptr;  // made on first use, given back with the video subsystem
};

namespace {

DxCursor* current = nullptr;
DxCursor systemArrow{true, SDL_SYSTEM_CURSOR_ARROW, {}, nullptr};
DxCursor systemWait{true, SDL_SYSTEM_CURSOR_WAIT, {}, nullptr};
std::vector<std::unique_ptr<DxCursor>> loaded;  // live for the process

SDL_Cursor* sdlCursor(DxCursor& c) {
  if (c.made || !dxplatform.videoup) return c.made;
  if (c.system) {
    c.made = SDL_CreateSystemCursor(c.systemid);
  } else {
    c.made = SDL_CreateCursor(c.image.data, c.image.mask, CursorImage::size, CursorImage::size,
                              c.image.hotx, c.image.hoty);
  }
  return c.made;
}

void show(DxCursor* c) {
  dxplatform.appliedcursor = c;
  dxplatform.cursorvisible = c != nullptr;
  if (!dxplatform.videoup) return;
  if (!c) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  if (SDL_Cursor* made = sdlCursor(*c)) SDL_SetCursor(made);
  SDL_ShowCursor(SDL_ENABLE);
}

}  // namespace

void dxcursor(DxCursor* cursor) {
  current = cursor;
  // Play selects the cursor at every step: one already shown costs no request.
  if (dxstate.dxhittest == 1 && dxmouse.shown) dxapplycursor(cursor);
}

DxCursor* dxcurrentcursor() { return current; }

void dxkeyseen() {
  if (!dxmouse.shown) return;
  dxmouse.shown = false;
  // In a window the next mouse poll hides the arrow over the picture; over the frame it stays.
  show(dxstate.dxfullscreen ? nullptr : &systemArrow);
}

DxCursor* dxsystemcursor(DxSystemCursor which) {
  return which == DxSystemCursor::wait ? &systemWait : &systemArrow;
}

DxCursor* dxloadcursorbytes(const unsigned char* bytes, unsigned size) {
  auto cursor = std::make_unique<DxCursor>();
  if (!dxreadcursorfile(bytes, size, cursor->image)) return nullptr;
  loaded.push_back(std::move(cursor));
  return loaded.back().get();
}

DxCursor* dxloadcursor(const char* name) {
  const ResourceModule* module = dxstate.dxinstance ? dxstate.dxinstance : &dxprogramresources;
  const ResourceEntry* entry = dxfindresource(module, name, RT_CURSOR, nullptr);
  if (!entry) return nullptr;
  return dxloadcursorbytes(entry->bytes, entry->size);
}

void dxapplycursor(DxCursor* cursor) {
  if (dxplatform.appliedcursor == cursor && dxplatform.cursorvisible == (cursor != nullptr)) return;
  show(cursor);
}

void dxapplysystemarrow() { dxapplycursor(&systemArrow); }

void dxreleasecursors() {
  auto release = [](DxCursor& c) {
    if (c.made) SDL_FreeCursor(c.made);
    c.made = nullptr;
  };
  release(systemArrow);
  release(systemWait);
  for (auto& c : loaded) release(*c);
  dxplatform.appliedcursor = nullptr;
  dxplatform.cursorvisible = true;
}

}  // namespace dx
