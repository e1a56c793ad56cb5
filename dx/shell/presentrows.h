// Which rows of a frame go to the screen: the runs of changed rows, kept few by joining the
// runs closest together (pure, tested without SDL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dx {

struct RowRun {
  int first = 0;
  int count = 0;
  bool operator==(const RowRun&) const = default;
};

// The runs of rows whose flag in changed[0..rows) is set, top to bottom, at most maxruns of
// them (maxruns >= 1): while there are more, the two runs with the fewest rows between them
// become one (the unchanged rows between are sent too). runs is cleared first and reused.
void dxchangedruns(const uint8_t* changed, int rows, size_t maxruns, std::vector<RowRun>& runs);

}  // namespace dx
