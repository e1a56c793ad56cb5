// The pixel loops behind the blits: fast word-wise versions and plain per-pixel references
// that must agree with them bit for bit. Rows start at the given addresses, pitch bytes apart.
#pragma once

#include <cstdint>

namespace dx::blit {

// Copies width x height pixels, leaving destination pixels whose source pixel is 0.
void copyKeyed(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width, int height,
               int bytesPerPixel);
void copyKeyedReference(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                        int height, int bytesPerPixel);

// Copies every pixel.
void copySolid(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width, int height,
               int bytesPerPixel);
void copySolidReference(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width,
                        int height, int bytesPerPixel);

// Writes the colour value into every pixel.
void fillSolid(uint8_t* dst, int pitch, int width, int height, int bytesPerPixel, uint32_t colour);
void fillSolidReference(uint8_t* dst, int pitch, int width, int height, int bytesPerPixel,
                        uint32_t colour);

// Scaled keyed copy: destination column i (0..dstWidth-1) takes source column
// sourceColumn(i), likewise for rows; src points at the source rectangle's top-left pixel.
int scaledSourceIndex(int i, int sourceSize, int destinationSize);
void copyScaledKeyed(uint8_t* dst, int dstPitch, int dstWidth, int dstHeight, const uint8_t* src,
                     int srcPitch, int srcWidth, int srcHeight, int bytesPerPixel);

}  // namespace dx::blit
