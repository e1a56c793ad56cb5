// The back buffer's written rows: one flag a row beside the picture they belong to.
#include "dx/gfx/rowmarks.h"

#include <algorithm>
#include <vector>

namespace dx {
namespace {

struct RowMarks {
  const Picture* picture = nullptr;  // the back buffer the flags are for
  int height = 0;
  bool all = true;  // every row counts as written (no flags kept for this picture yet)
  std::vector<uint8_t> rows;
};

RowMarks marks;

bool current(const Picture* picture) {
  return picture && marks.picture == picture && marks.height == picture->height;
}

}  // namespace

void dxmarkrows(const Picture* picture, int top, int bottom) {
  if (!picture || picture != dxbackbuffer) return;
  if (!current(picture)) {
    marks.picture = picture;
    marks.height = picture->height;
    marks.all = true;
    return;
  }
  if (marks.all) return;
  top = std::max(top, 0);
  bottom = std::min(bottom, picture->height);
  if (top < bottom) std::fill(marks.rows.begin() + top, marks.rows.begin() + bottom, uint8_t{1});
}

void dxmarkallrows() { marks.all = true; }

const uint8_t* dxwrittenrows(const Picture* backbuffer) {
  if (!current(backbuffer) || marks.all) return nullptr;
  return marks.rows.data();
}

void dxclearrowmarks(const Picture* backbuffer) {
  if (!backbuffer) return;
  marks.picture = backbuffer;
  marks.height = backbuffer->height;
  marks.all = false;
  marks.rows.assign(static_cast<size_t>(backbuffer->height), 0);
}

}  // namespace dx
