// The floor-set text form that designers edit, and its exact conversion to and from bytes.
//
// A text file holds header lines, then floors, then an optional tail:
//
//   # comment lines and blank lines are ignored
//   title The tower            the header text (or: text-bytes <216 hex digits>)
//   version 1
//   count 50                   only when it differs from the number of floors given
//   magic <24 hex digits>      only when the file does not start with the usual magic
//   floor 1 [anything]         then 14 rows of 20 cells
//   tail 00000000              bytes after the last record, in hex
//
// One character per cell: W wall, . empty, I ice, F fire, ^ v < > arrows, G generator,
// A absorber, O gold ice, C crystal, M the mage's start; any other code as \hh (two hex digits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/rules/floor_set.h"

// Everything a floor-set file holds, split into its parts so that it can be written back
// byte for byte.
struct FloorSetImage {
  FloorSetHeader header{};
  std::vector<FLOORDATA> floors;  // the records the floor count covers, as far as present
  std::vector<uint8_t> tail;      // every byte after them
};

// Splits stored bytes; false (with a reason) when they are shorter than the header.
bool floorSetFromBytes(const std::vector<uint8_t>& bytes, FloorSetImage& out, std::string& error);
std::vector<uint8_t> floorSetToBytes(const FloorSetImage& image);

std::string floorSetToText(const FloorSetImage& image);
// On failure `error` names the line and what is wrong with it.
bool floorSetFromText(const std::string& text, FloorSetImage& out, std::string& error);

// The character for a tile code ('\0' when it needs the \hh escape), and the code for one.
char tileLetter(uint8_t code);
bool tileFromLetter(char letter, uint8_t& code);

// One floor as 14 lines of 20 cells (each line ending in '\n'), and back. Convenient in tests.
std::string floorToText(const FLOORDATA& floor);
bool floorFromText(const std::string& rows, FLOORDATA& out, std::string& error);
