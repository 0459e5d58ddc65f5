// Fuzz target: the compressed image decoder on arbitrary entry bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "resources/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt::resources;
  ImageHeader header;
  std::string why;
  if (!parseImageHeader(data, size, header, why)) return 0;
  // Honest headers of large pictures are fine, but the fuzzer need not allocate them.
  if (header.unpackedSize() > (size_t(64) << 20) || header.stage1Size > (64u << 20)) return 0;
  std::vector<uint8_t> out;
  int w = 0, h = 0;
  if (decodeImage(data, size, out, w, h, why)) {
    // Whatever decoded must survive our own encoder.
    const std::vector<uint8_t> again = encodeImage(out.data(), w, h);
    std::vector<uint8_t> back;
    if (!decodeImage(again.data(), again.size(), back, w, h, why) || back != out) __builtin_trap();
  }
  return 0;
}
