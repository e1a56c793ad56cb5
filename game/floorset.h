// The loaded floor set, the record key, and the board of the floor being played.
#pragma once

#include "game/rules/board.h"
#include "game/rules/floor_set.h"
#include "game/rules/game_random.h"

extern FloorSet floorSet;    // loaded once at start-up, unchanged afterwards
extern char recordKey[260];  // the floor-set file's name, or empty for the built-in set
extern Board board;          // the floor being played
// The random source of the rules on `board`, seeded from the clock at program start; a
// floor's saved state carries a copy.
extern GameRandom floorRandom;

// Fills floorSet from the embedded "FLOORDATA" raw-data resource; recordKey becomes empty.
void loadBuiltinFloorSet();

// Fills floorSet from the file at `openPath`; recordKey becomes the part of `shownPath`
// after its last slash or backslash (the file's name), cut to 259 bytes without splitting a
// UTF-8 character. Every failure ends the program through dxfatal with the
// message naming `shownPath` (the path as typed). Only a regular file is opened, so a
// directory or a pipe is refused rather than read.
void loadFloorFile(const char* openPath, const char* shownPath);
inline void loadFloorFile(const char* path) { loadFloorFile(path, path); }

// The record key for a floor-set path, as loadFloorFile sets it; `out` holds 260 bytes.
void recordKeyFor(const char* path, char (&out)[260]);

// Builds `board` from floor n (1-based) of floorSet; a floor the set lacks gives a walled,
// empty board rather than reading past the list.
void setupFloor(int n);
// The rules on `board`, with `floorRandom`.
bool isBlocked(int x, int y);
bool stepBoard(WantedDirection wanted, int* kicked = nullptr);
