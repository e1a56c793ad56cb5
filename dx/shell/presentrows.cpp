// The runs of changed rows that a present sends.
#include "dx/shell/presentrows.h"

namespace dx {

// Gathers neighbouring flagged rows into runs in one pass, then joins runs across the smallest gap
// until the limit holds, so the changed rows stay covered.
void dxchangedruns(const uint8_t* changed, int rows, size_t maxruns, std::vector<RowRun>& runs) {
  runs.clear();
  for (int y = 0; y < rows; ++y) {
    if (!changed[y]) continue;
    if (!runs.empty() && runs.back().first + runs.back().count == y)
      ++runs.back().count;
    else
      runs.push_back({y, 1});
  }
  // A limit of 0 would keep the loop going with one run left, where no pair exists to join.
  if (maxruns < 1) maxruns = 1;
  while (runs.size() > maxruns) {
    size_t closest = 0;
    int fewest = rows + 1;
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
      const int between = runs[i + 1].first - (runs[i].first + runs[i].count);
      if (between < fewest) {
        fewest = between;
        closest = i;
      }
    }
    // Runs {0,2}, {5,1}, {7,1} with a limit of 2 have gaps 3 and 1, so the last two become {5,3}.
    runs[closest].count = runs[closest + 1].first + runs[closest + 1].count - runs[closest].first;
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(closest) + 1);
  }
}

}  // namespace dx
