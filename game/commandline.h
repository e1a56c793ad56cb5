// The process's command line as one string, and its split into arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a whole command line (the program's own path first) into its arguments.
// Double quotes group blanks into an argument and are dropped; inside quotes two double quotes
// in a row give one; a blank outside quotes ends an argument (even an empty one) and the blanks
// after it are skipped; backslashes have no special meaning.
std::vector<std::string> splitCommandLine(std::string_view line);

// Joins arguments into one command line that splitCommandLine gives back unchanged: an
// argument that is empty or holds blanks or double quotes is put in double quotes, with each
// of its double quotes doubled.
std::string joinCommandLine(const std::vector<std::string>& arguments);
