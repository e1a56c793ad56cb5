// Loading the floor set from the embedded resource or a file, and the board being played.
#include "game/floorset.h"

#include <cstring>
#include <ctime>

#include "dx/data/resources.h"
#include "dx/shell/error.h"
#include "game/regular_file.h"

FloorSet floorSet;
char recordKey[260] = "";
Board board;
GameRandom floorRandom(static_cast<uint32_t>(std::time(nullptr)));

void loadBuiltinFloorSet() {
  const dx::ResourceEntry* resource =
      dx::dxfindresource(&dx::dxprogramresources, "FLOORDATA", dx::RT_RCDATA, nullptr);
  if (resource)
    readBuiltinFloorSet(resource->bytes, resource->size, floorSet);
  else
    readBuiltinFloorSet(nullptr, 0, floorSet);
  recordKey[0] = '\0';
}

void recordKeyFor(const char* path, char (&out)[260]) {
  // One file, one record, however its path is typed: only the name after the last separator.
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\') name = c + 1;
  size_t length = std::strlen(name);
  if (length > sizeof out - 1) {
    length = sizeof out - 1;
    // Step back over continuation bytes so that no character is cut in half.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(out, name, length);
  out[length] = '\0';
}

void loadFloorFile(const char* openPath, const char* shownPath) {
  recordKeyFor(shownPath, recordKey);
  floorSet = FloorSet{};
  FloorSetReadResult result;
  {
    RegularFile file(openPath);
    if (!file.isOpen()) dx::dxfatal("フロアファイル \"%s\" は開けません。", shownPath);
    result = readFloorSetFile([&file](uint8_t* into, size_t size) { return file.read(into, size); },
                              floorSet);
  }
  switch (result) {
    case FloorSetReadResult::Ok:
      return;
    case FloorSetReadResult::WrongVersion:
      dx::dxfatal("バージョンが違います。");
    case FloorSetReadResult::NotValid:
      dx::dxfatal("フロアファイル \"%s\" は正しくありません。", shownPath);
  }
}

void setupFloor(int n) {
  if (n >= 1 && n <= int(floorSet.floors.size())) {
    setupFloor(board, floorSet.floors[n - 1]);
    return;
  }
  FLOORDATA walled{};
  std::memset(walled.tiles, Wall, sizeof walled.tiles);
  setupFloor(board, walled);
}

bool isBlocked(int x, int y) { return isBlocked(board, x, y); }
bool stepBoard(WantedDirection wanted, int* kicked) {
  return stepBoard(board, wanted, floorRandom, kicked);
}
