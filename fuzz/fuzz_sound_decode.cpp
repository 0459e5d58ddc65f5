// Fuzz target: the kit's sound decoders (Ogg Vorbis, MP3, WAV) on arbitrary file bytes.
#include <cstdint>

#include "kit/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int h = velt::kit::loadSoundMemory(data, size);
  if (h >= 0) {
    velt::kit::playSound(h, true);
    int16_t out[2 * 256];
    velt::kit::mixInto(out, 256);
    velt::kit::deleteSound(h);
  }
  return 0;
}
