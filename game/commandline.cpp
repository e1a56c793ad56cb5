// Splitting and joining the command line with double-quote grouping.
#include "game/commandline.h"

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool needsQuotes(const std::string& argument) {
  if (argument.empty()) return true;
  for (char c : argument)
    if (isBlank(c) || c == '"') return true;
  return false;
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::string current;
  bool inQuotes = false;
  // True right after a blank outside quotes ended an argument, until anything else is handled:
  // a line ending there has no further argument. (A blank inside quotes at the very end of an
  // unterminated quote still keeps its argument.)
  bool justEnded = false;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '"') {
      if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
        current += '"';
        i += 2;
      } else {
        inQuotes = !inQuotes;
        ++i;
      }
      justEnded = false;
    } else if (isBlank(c) && !inQuotes) {
      arguments.push_back(current);
      current.clear();
      while (i < line.size() && isBlank(line[i])) ++i;
      justEnded = true;
    } else {
      current += c;
      ++i;
      justEnded = false;
    }
  }
  if (!justEnded) arguments.push_back(current);
  return arguments;
}

std::string joinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (size_t n = 0; n < arguments.size(); ++n) {
    if (n > 0) line += ' ';
    const std::string& argument = arguments[n];
    if (!needsQuotes(argument)) {
      line += argument;
      continue;
    }
    line += '"';
    for (char c : argument) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line;
}
