// The rows a present sends: runs of changed rows, joined when there are too many.
#include <gtest/gtest.h>

#include <vector>

#include "dx/shell/presentrows.h"

namespace dx {
namespace {

TEST(PresentRows, RunsOfChangedRowsJoinedWhenTooMany) {
  struct Case {
    const char* what;
    std::vector<int> changed;
    size_t maxruns;
    std::vector<RowRun> runs;
  };
  const Case cases[] = {
      {"nothing changed", {}, 4, {}},
      {"one row", {5}, 4, {{5, 1}}},
      {"neighbours make one run", {3, 4, 5, 9}, 4, {{3, 3}, {9, 1}}},
      {"first and last rows", {0, 9}, 4, {{0, 1}, {9, 1}}},
      {"the closest runs join first", {0, 5, 6, 9}, 2, {{0, 1}, {5, 5}}},
      {"a tie joins the upper pair", {0, 2, 4}, 2, {{0, 3}, {4, 1}}},
      {"one run at most", {1, 5, 8}, 1, {{1, 8}}},
      {"every row", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, {{0, 10}}},
  };
  std::vector<RowRun> runs{{99, 99}};  // left over from before: cleared
  for (const Case& c : cases) {
    uint8_t flags[10] = {};
    for (int y : c.changed) flags[y] = 1;
    dxchangedruns(flags, 10, c.maxruns, runs);
    EXPECT_EQ(runs, c.runs) << c.what;
    // Every changed row is in a run.
    for (int y : c.changed) {
      bool covered = false;
      for (const RowRun& r : runs) covered = covered || (y >= r.first && y < r.first + r.count);
      EXPECT_TRUE(covered) << c.what << " row " << y;
    }
  }
}

}  // namespace
}  // namespace dx
