// Bitmap loading: finding a DIB by name and converting it to the display format.
#include "dx/gfx/surface.h"
#include "dx/shell/error.h"

namespace dx {

dxBitmap* dxloadbmp(const char* name) { dxerror("ビットマップ \"%s\" のロードに失敗しました。", name); }

dxBitmap* dxloaddib(const uint8_t*, size_t, const uint8_t*, size_t) {
  dxerror("ビットマップのロードに失敗しました。");
}

}  // namespace dx
