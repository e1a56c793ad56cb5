// The score compiler: turns a text score into Standard MIDI Files (format 0, one track).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace scorec {

// Ticks per quarter note in every file written.
inline constexpr int ticksPerQuarter = 384;
inline constexpr int ticksPerWhole = 4 * ticksPerQuarter;

// A fault in a score, at a 1-based line and column of the score text.
class ScoreError : public std::runtime_error {
 public:
  ScoreError(int line, int column, const std::string& message);
  int line() const { return line_; }
  int column() const { return column_; }
  const std::string& message() const { return message_; }

 private:
  int line_;
  int column_;
  std::string message_;
};

// One compiled piece: its name from the score and the bytes of its Standard MIDI File.
struct CompiledPiece {
  std::string name;
  std::vector<std::uint8_t> smf;
};

// Compiles every piece of a score, in the order the score names them. Throws ScoreError.
std::vector<CompiledPiece> compileScore(std::string_view text);

}  // namespace scorec
