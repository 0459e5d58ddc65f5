// Fuzz target: the WADY music reader and decoder on arbitrary entry bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "sound/wady.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt::sound;
  WadyHeader h;
  std::string why;
  if (!readWadyHeader(data, size, h, why)) return 0;
  // What the reader lets through must be safe to stream: a loop inside the data.
  if (h.loopStart >= h.effectiveLoopEnd() || h.effectiveLoopEnd() > h.dataLength ||
      h.dataLength > size - kWadyHeaderSize || h.dataLength % uint32_t(h.channels) != 0)
    __builtin_trap();
  std::vector<int16_t> pcm;
  if (!decodeWady(data, size, h, pcm, why) || pcm.size() != h.dataLength) __builtin_trap();
  return 0;
}
