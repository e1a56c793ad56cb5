// The keyed copy with SSE2 vectors, and the choice between the levels.
#include "dx/simd/keyed.h"
#include "dx/simd/simd.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include "dx/simd/keyed_loops.h"
#endif

namespace dx::simd {

bool copyKeyedSse2(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                   int height, int bytesPerPixel) {
#if defined(__x86_64__)
  // Keys128 has no narrower class behind it, so rows under one unit go pixel by pixel: at 3 bytes
  // a unit is 48 bytes, so 15 pixels (45 bytes) miss it and 16 fit.
  return copyKeyedWith<Keys128>(dst, dstPitch, src, srcPitch, width, height, bytesPerPixel);
#else
  return false;
#endif
}

bool copyKeyedVector(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                     int height, int bytesPerPixel) {
  switch (level()) {
    case Level::avx2:
      // Rows too short for 32-byte units drop to Keys128 inside this call.
      return copyKeyedAvx2(dst, dstPitch, src, srcPitch, width, height, bytesPerPixel);
    case Level::sse2:
      return copyKeyedSse2(dst, dstPitch, src, srcPitch, width, height, bytesPerPixel);
    default:
      // Nothing has been written yet, so the caller can still copy the whole rectangle.
      return false;
  }
}

}  // namespace dx::simd
