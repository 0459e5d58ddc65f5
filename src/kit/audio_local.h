// Internals of the kit's sound shared between its files: decoded sounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velt::kit {

struct DecodedSound {
  std::vector<int16_t> samples;  // interleaved
  int channels = 0;              // 1 or 2
  int rate = 0;
};

// Ogg Vorbis, MP3 or WAV, told apart by content. -> false with a reason.
bool decodeSound(const uint8_t* data, size_t size, DecodedSound& out, std::string& why);
bool decodeOgg(const uint8_t* data, size_t size, DecodedSound& out, std::string& why);
bool decodeMp3(const uint8_t* data, size_t size, DecodedSound& out, std::string& why);
bool decodeWav(const uint8_t* data, size_t size, DecodedSound& out, std::string& why);

}  // namespace velt::kit
