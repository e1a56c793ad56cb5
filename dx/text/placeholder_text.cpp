// Stand-ins until text drawing lands.
#include "dx/text/text.h"

namespace dx {
void dxfont(const char*, int, int, bool, bool, int) {}
void dxclosefont() {}
}  // namespace dx
