// The mouse cursor: one current cursor, visible over the picture only while the mouse is in
// use (dxmouse.shown); the keyboard hides it again.
#pragma once

namespace dx {

struct DxCursor;  // an opaque cursor; null = no cursor

// Selects the current cursor (null hides the cursor over the picture).
void dxcursor(DxCursor* cursor);
// The current cursor.
DxCursor* dxcurrentcursor();
// Called by dxkey when it reports a key: the mouse is no longer in use.
void dxkeyseen();

enum class DxSystemCursor { arrow, wait };
// The system arrow or the hourglass; owned by the library, valid while the library runs.
DxCursor* dxsystemcursor(DxSystemCursor which);
// A 32 x 32 two-colour cursor from the cursor resource of that name (type 1: a .cur file
// image), with its hot spot; null when the resource is missing or damaged. Owned by the library.
DxCursor* dxloadcursor(const char* name);
// A cursor from .cur file bytes; null when they are not a usable two-colour cursor.
DxCursor* dxloadcursorbytes(const unsigned char* bytes, unsigned size);

}  // namespace dx
