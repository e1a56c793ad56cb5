// Prints the progress record's value for a floor number (for the end-to-end checks).
#include <cstdio>
#include <cstdlib>

#include "game/progress.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: record_value FLOOR\n");
    return 2;
  }
  std::printf("%s\n", formatRecordValue(std::atoi(argv[1])).c_str());
  return 0;
}
