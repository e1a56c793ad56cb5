// The keyed copy of the blits in vector form: every pixel size (24 bits too), every width,
// stores without branches on the pixels, for SSE2 and for AVX2.
#pragma once

#include <cstdint>

namespace dx::simd {

// width x height pixels of bytesPerPixel (1..4) from src to dst, leaving the destination
// pixels whose whole source pixel is 0. False for another pixel size; the caller then copies.
bool copyKeyedSse2(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                   int height, int bytesPerPixel);
bool copyKeyedAvx2(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                   int height, int bytesPerPixel);

// The one of the two that the level in use allows (dx::simd::level()); false at the plain level.
bool copyKeyedVector(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                     int height, int bytesPerPixel);

}  // namespace dx::simd
