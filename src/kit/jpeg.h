// Picture codecs of the libraries: JPEG decoding (and encoding for tests), PNG in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace velt::kit {

// Decodes a JPEG file held in memory into 0xAARRGGBB pixels, alpha 255.
// -> false with a reason (from the library) when the data is not a picture we can read.
bool decodeJpegPixels(const uint8_t* data, size_t size, PixelVector& pixels, int& width,
                      int& height, std::string& why);
// The same into a new pixel image. -> the handle, or -1 with a reason.
int decodeJpeg(const uint8_t* data, size_t size, std::string& why);
// Baseline JPEG of a surface (alpha dropped), quality 1..100. Used to make test pictures.
bool encodeJpeg(const Surface& s, int quality, std::vector<uint8_t>& out);

// PNG in memory, pixels 0xAARRGGBB. Encoding uses the library's default compression.
bool decodePngPixels(const uint8_t* data, size_t size, PixelVector& pixels, int& width,
                     int& height, std::string& why);
bool encodePngPixels(const uint32_t* pixels, int width, int height, std::vector<uint8_t>& out);

}  // namespace velt::kit
