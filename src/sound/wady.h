// The WADY music format: one byte per sample, decoded through a step table into 16-bit PCM;
// its header reader and writer, the decoder and the encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velt::sound {

constexpr size_t kWadyHeaderSize = 48;
constexpr uint32_t kWadyMaxRate = 44100;

// The step table, and the delta table built from it: T[i] = S[i] (0..63), T[64] = 0,
// T[64 + i] = -S[i] (1..63).
extern const int16_t kWadySteps[64];
int wadyDelta(int code);  // T[code], code 0..127

struct WadyHeader {
  int scale = 1;          // multiplier of the step table
  int channels = 1;       // 1 or 2
  uint32_t rate = 0;      // frames per second
  uint32_t dataLength = 0;  // bytes of sample data (one byte per sample)
  uint32_t loopEnd = 0;     // byte offset where playback jumps back; 0 = end of data
  uint32_t loopStart = 0;   // byte offset where it resumes
  int16_t loopLeft = 0;     // decoder values at loopStart
  int16_t loopRight = 0;
  // The loop end as a byte offset, with 0 meaning the end of the data.
  uint32_t effectiveLoopEnd() const { return loopEnd ? loopEnd : dataLength; }
};

// Reads and checks the 48-byte header of an entry of `size` bytes (header and data).
// Refused with a reason: a wrong magic, a channel count other than 1 or 2, a rate of 0 or
// above 44,100, data longer than the entry, a loop end past the data, a loop start not
// before the loop end. Loop offsets are rounded down to whole frames.
bool readWadyHeader(const uint8_t* data, size_t size, WadyHeader& h, std::string& why);
void writeWadyHeader(const WadyHeader& h, uint8_t out[kWadyHeaderSize]);

// The decoder: values per channel carried from call to call.
struct WadyDecoder {
  int channels = 1;
  int32_t deltas[128] = {};  // scale * T
  int16_t left = 0, right = 0;
  void setScale(int scale);
};
// Decodes `frames` frames (frames * channels bytes) into 16-bit samples. With `silent` the
// samples written are 0 while the values still advance.
void wadyDecode(WadyDecoder& d, const uint8_t* src, int16_t* dst, size_t frames, bool silent = false);

// A whole entry decoded from its first byte to dataLength (no loop). -> false with a reason.
bool decodeWady(const uint8_t* data, size_t size, WadyHeader& h, std::vector<int16_t>& pcm, std::string& why);

// Encodes interleaved 16-bit PCM (1 or 2 channels, rate 1..44,100). Each sample gets the code
// whose decoded value is closest to the source; the step multiplier is the one of 1..32 (a spread of them) that
// loses least on the clip. Loop points are in frames (loopEndFrame 0: the end of the data);
// the decoder values at the loop start are recorded in the header.
struct WadyEncodeOptions {
  uint32_t loopStartFrame = 0;
  uint32_t loopEndFrame = 0;
  int scale = 0;  // 0: choose
};
bool encodeWady(const int16_t* pcm, size_t frames, int channels, int rate, const WadyEncodeOptions& opt,
                std::vector<uint8_t>& out, std::string& why);

// Signal-to-noise ratio in decibels of `decoded` against `source` (same length).
double signalToNoiseDb(const int16_t* source, const int16_t* decoded, size_t samples);

}  // namespace velt::sound
