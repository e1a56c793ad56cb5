// Fuzzes the command-line split: any text splits without fault, and arguments joined into one
// command line split back into the same arguments.
#include <cstdint>
#include <string>
#include <vector>

#include "game/commandline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments = splitCommandLine(line);
  // Arguments as argv gives them: no NUL inside.
  std::vector<std::string> clean;
  for (std::string a : arguments) {
    std::erase(a, '\0');
    clean.push_back(a);
  }
  if (splitCommandLine(joinCommandLine(clean)) != clean) __builtin_trap();
  return 0;
}
