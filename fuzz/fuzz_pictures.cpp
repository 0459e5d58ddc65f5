// Fuzz target: JPEG and PNG decoding through the kit. Any size a header declares is
// checked before anything is allocated for it, so large declared sizes are fuzzed too.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/jpeg.h"
#include "kit/kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt::kit;
  velt::kit::PixelVector pixels;
  int w = 0, h = 0;
  std::string why;
  if (decodeJpegPixels(data, size, pixels, w, h, why)) {
    if (!pictureSizeAllowed(w, h) || pixels.size() != size_t(w) * h) __builtin_trap();
  }
  pixels.clear();
  if (decodePngPixels(data, size, pixels, w, h, why)) {
    if (!pictureSizeAllowed(w, h) || pixels.size() != size_t(w) * h) __builtin_trap();
    // What decoded encodes and decodes to the same pixels.
    std::vector<uint8_t> png;
    velt::kit::PixelVector again;
    int w2 = 0, h2 = 0;
    if (!encodePngPixels(pixels.data(), w, h, png) || !decodePngPixels(png.data(), png.size(), again, w2, h2, why) ||
        again != pixels)
      __builtin_trap();
  }
  return 0;
}
