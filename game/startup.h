// The program's start-up and game loop.
#pragma once

#include <string>

// Starts the library, loads cursors, pictures, the floor set and the progress record, then
// runs the title and the climb again and again. Returns the exit status.
int runVardelin(int argc, char** argv);

// The floor-set path to open for a path as typed: a relative path names a file in the
// folder the program was started from when a regular file is there, else it is taken as it
// stands (relative to the program's folder, the current directory once the library runs).
std::string floorSetOpenPath(const std::string& typed, const std::string& startFolder);
