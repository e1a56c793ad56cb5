// Bitmap loading: a DIB found by name (bitmap resource or bitmap file), decoded to exact
// colours and converted to the display format, with an ordered dither at 16 and 8 bits.
#include <cstring>

#include "dx/core/error.h"
#include "dx/data/data.h"
#include "dx/gfx/dib.h"
#include "dx/gfx/surface.h"

namespace dx {

namespace {

[[noreturn]] void failLoad() { dxerror("ビットマップのロードに失敗しました。"); }

// c scaled to n levels, raised by one where the remainder beats the position's threshold.
uint32_t dithered(uint32_t c, uint32_t n, uint32_t threshold) {
  return c * n / 255 + (c * n % 255 > threshold ? 1 : 0);
}

enum class Conversion { exact, dither565, dither555, dither332, patterns };

// One pixel of exact colour (not black) in the display format at (x, y).
template <Conversion How>
uint32_t pixelValue(uint32_t r, uint32_t g, uint32_t b, int x, int y) {
  const PixelFormat& f = dxformat;
  const uint32_t t = dxdithertable[(y & 3) * 4 + (x & 3)];
  uint32_t v = 0;
  if constexpr (How == Conversion::exact) {
    v = r << f.rshift | g << f.gshift | b << f.bshift;
  } else if constexpr (How == Conversion::dither565) {
    v = dithered(r, 31, t) << 11 | dithered(g, 63, t) << 5 | dithered(b, 31, t);
    if (v == 0) v = 1;
  } else if constexpr (How == Conversion::dither555) {
    v = dithered(r, 31, t) << 10 | dithered(g, 31, t) << 5 | dithered(b, 31, t);
    if (v == 0) v = 1;
  } else if constexpr (How == Conversion::dither332) {
    v = dithered(r, 7, t) << 5 | dithered(g, 7, t) << 2 | dithered(b, 3, t);
    if (v == 0) v = 32;
  } else {
    v = dxditherpattern(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b))
            ->index[(y & 3) * 4 + (x & 3)];
    if (v == 0) v = 32;
  }
  return v;
}

// Every pixel of the decoded picture into the locked picture; one loop per conversion and
// pixel size, so that the pixel store is a fixed-size move.
template <Conversion How, int Bytes>
void convertAs(const dib::Image& image, const PixelLock& to) {
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = to.pixels + static_cast<ptrdiff_t>(y) * to.pitch;
    const uint8_t* src = &image.rgb[static_cast<size_t>(y) * image.width * 3];
    for (int x = 0; x < image.width; ++x, src += 3) {
      const uint32_t r = src[0], g = src[1], b = src[2];
      const uint32_t v = (r | g | b) != 0 ? pixelValue<How>(r, g, b, x, y) : 0;
      std::memcpy(row + x * Bytes, &v, Bytes);
    }
  }
}

void convert(const dib::Image& image, const PixelLock& to, Conversion how) {
  switch (how) {
    case Conversion::exact:
      if (to.bytesperpixel == 4) return convertAs<Conversion::exact, 4>(image, to);
      return convertAs<Conversion::exact, 3>(image, to);
    case Conversion::dither565:
      return convertAs<Conversion::dither565, 2>(image, to);
    case Conversion::dither555:
      return convertAs<Conversion::dither555, 2>(image, to);
    case Conversion::dither332:
      return convertAs<Conversion::dither332, 1>(image, to);
    case Conversion::patterns:
      return convertAs<Conversion::patterns, 1>(image, to);
  }
}

// Holds named data until the end of the load, whichever way it ends.
struct HeldData {
  DXFILE* item = nullptr;
  ~HeldData() { dxclosedata(item); }
};

}  // namespace

dxBitmap* dxloaddib(const uint8_t* header, size_t headersize, const uint8_t* pixels,
                    size_t pixelsize) {
  // The present converts through dxpalette every frame, so a changed palette needs no
  // sending here; dxpalettedirty stays for the present to see.
  Conversion how = Conversion::exact;
  switch (dxstate.dxbpp) {
    case 24:
    case 32:
      break;
    case 16:
      if (dxformat.rshift == 11 && dxformat.gshift == 5 && dxformat.bshift == 0) {
        how = Conversion::dither565;
      } else if (dxformat.rshift == 10 && dxformat.gshift == 5 && dxformat.bshift == 0) {
        how = Conversion::dither555;
      } else {
        dxerror("internal error in dxloaddib");
      }
      break;
    case 8:
      how = dxpalettepristine ? Conversion::dither332 : Conversion::patterns;
      break;
    default:
      failLoad();
  }
  if (!header || !pixels) failLoad();
  dib::Image image;
  if (dib::decode(header, headersize, pixels, pixelsize, image) != dib::Failure::none) {
    failLoad();
  }
  dxBitmap* b = dxcreate(image.width, image.height);
  Picture* picture = dxsurfacepicture(b);
  const PixelLock to = dxlock(picture);
  if (!to) {
    dxfree(b);
    failLoad();
  }
  convert(image, to, how);
  dxunlock(picture);
  return b;
}

dxBitmap* dxloadbmp(const char* name) {
  if (!name) name = "";
  HeldData held;
  const uint8_t* header = nullptr;
  size_t headerBytes = 0;
  const uint8_t* pixels = nullptr;
  size_t pixelBytes = 0;
  if ((held.item = dxopenresource(dxstate.dxinstance, name, RT_BITMAP))) {
    // A packed DIB: the pixels follow the header, the masks and the colour table.
    header = held.item->bytes;
    headerBytes = held.item->size;
    dib::Header h;
    if (dib::readHeader(header, headerBytes, h) != dib::Failure::none ||
        h.packedPixelOffset > headerBytes) {
      failLoad();
    }
    pixels = header + h.packedPixelOffset;
    pixelBytes = headerBytes - h.packedPixelOffset;
  } else if ((held.item = dxopendata(name))) {
    // A bitmap file: the 14-byte file header, then the DIB; the pixels at bfOffBits.
    const uint8_t* file = held.item->bytes;
    const size_t size = held.item->size;
    if (!file || size < 14) failLoad();
    const size_t offBits = static_cast<size_t>(file[10]) | static_cast<size_t>(file[11]) << 8 |
                           static_cast<size_t>(file[12]) << 16 |
                           static_cast<size_t>(file[13]) << 24;
    if (offBits > size) failLoad();
    header = file + 14;
    headerBytes = size - 14;
    pixels = file + offBits;
    pixelBytes = size - offBits;
  } else {
    dxerror("ビットマップ \"%s\" のロードに失敗しました。", name);
  }
  return dxloaddib(header, headerBytes, pixels, pixelBytes);
}

}  // namespace dx
