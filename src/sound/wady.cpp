// The WADY music format: header, decoder and encoder.
#include "sound/wady.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace velt::sound {

// Read only through wadyDelta, and the decoder and encoder both multiply each entry by the
// header's scale, so changing any entry changes how every existing entry decodes.
const int16_t kWadySteps[64] = {
    0,   2,   4,   6,   8,   10,  12,  15,  18,  21,  24,  28,  32,  36,  40,  44,
    49,  54,  59,  64,  70,  76,  82,  88,  95,  102, 109, 116, 124, 132, 140, 148,
    160, 170, 180, 190, 200, 210, 220, 230, 240, 255, 270, 285, 300, 320, 340, 360,
    380, 400, 425, 450, 475, 500, 525, 550, 580, 610, 650, 700, 750, 800, 900, 1000};

int wadyDelta(int code) {
  // Only the low seven bits count, so a code with the top bit set is treated here as a delta: 0xC6
  // masks to 70 and gives -kWadySteps[6].
  code &= 0x7F;
  // Codes 0..63 add and 64..127 subtract; code 64 gives -kWadySteps[0], which is 0.
  return code < 64 ? kWadySteps[code] : -kWadySteps[code - 64];
}

namespace {

// Little-endian reads byte by byte, so the header needs no alignment.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The value an absolute code (0x80..0xFF) sets: the byte times 512, kept to 16 bits.
inline int16_t absoluteValue(int code) { return int16_t(uint16_t((code & 0x7F) << 9)); }

}  // namespace

bool readWadyHeader(const uint8_t* data, size_t size, WadyHeader& h, std::string& why) {
  if (size < kWadyHeaderSize) {
    why = "music entry shorter than its 48-byte header";
    return false;
  }
  if (std::memcmp(data, "WADY", 4) != 0) {
    why = "not a WADY music entry";
    return false;
  }
  h.scale = data[5];
  h.channels = data[6] | data[7] << 8;
  h.rate = le32(data + 8);
  h.dataLength = le32(data + 12);
  h.loopEnd = le32(data + 20);
  h.loopStart = le32(data + 24);
  h.loopLeft = int16_t(data[28] | data[29] << 8);
  h.loopRight = int16_t(data[30] | data[31] << 8);
  if (h.channels != 1 && h.channels != 2) {
    why = "WADY music with " + std::to_string(h.channels) + " channels (1 or 2 expected)";
    return false;
  }
  if (h.rate == 0 || h.rate > kWadyMaxRate) {
    why = "WADY music at " + std::to_string(h.rate) + " samples per second (1 to 44100 expected)";
    return false;
  }
  // Size was already checked against the header size, so this subtraction cannot wrap.
  if (h.dataLength > size - kWadyHeaderSize) {
    why = "WADY music data cut short (" + std::to_string(size - kWadyHeaderSize) + " of " +
          std::to_string(h.dataLength) + " bytes)";
    return false;
  }
  const uint32_t ch = uint32_t(h.channels);
  // Rounded down to whole frames after the cut-short check, so stereo data of 1001 bytes is
  // accepted and read as 1000.
  h.dataLength -= h.dataLength % ch;
  if (h.dataLength == 0) {
    why = "WADY music without sample data";
    return false;
  }
  // A loop end of 0 passes and means the end of the data through effectiveLoopEnd.
  if (h.loopEnd > h.dataLength) {
    why = "WADY loop end past the end of the data";
    return false;
  }
  h.loopEnd -= h.loopEnd % ch;
  h.loopStart -= h.loopStart % ch;
  // The loop start is not otherwise bounded; this check also keeps it inside the data. With
  // loopEnd 0 and dataLength 1000, a loopStart of 1000 is refused.
  if (h.loopStart >= h.effectiveLoopEnd()) {
    why = "WADY loop start not before the loop end";
    return false;
  }
  return true;
}

void writeWadyHeader(const WadyHeader& h, uint8_t out[kWadyHeaderSize]) {
  // Byte 4 and bytes 16..19 stay zero; bytes 32..47 get a 16-bit PCM wave format derived from the
  // fields above.
  std::memset(out, 0, kWadyHeaderSize);
  std::memcpy(out, "WADY", 4);
  out[5] = uint8_t(h.scale);
  put16(out + 6, uint16_t(h.channels));
  put32(out + 8, h.rate);
  put32(out + 12, h.dataLength);
  put32(out + 20, h.loopEnd);
  put32(out + 24, h.loopStart);
  put16(out + 28, uint16_t(h.loopLeft));
  put16(out + 30, uint16_t(h.loopRight));
  // The decoded sound's wave format, as a sound device takes it.
  const uint32_t block = uint32_t(h.channels) * 2;
  put16(out + 32, 1);
  put16(out + 34, uint16_t(h.channels));
  put32(out + 36, h.rate);
  // The byte rate is the rate times the block size: 44100 stereo gives 44100 * 4 = 176400.
  put32(out + 40, h.rate * block);
  put16(out + 44, uint16_t(block));
  put16(out + 46, 16);
}

void WadyDecoder::setScale(int scale) {
  // Indexed by the raw code 0..127. The largest product, 255 * 1000, fits easily in 32 bits.
  for (int i = 0; i < 128; ++i) deltas[i] = scale * wadyDelta(i);
}

void wadyDecode(WadyDecoder& d, const uint8_t* src, int16_t* dst, size_t frames, bool silent) {
  const int32_t* t = d.deltas;
  int16_t l = d.left, r = d.right;
  auto step = [t](int16_t v, uint8_t b) -> int16_t {
    // The top bit sets an absolute value whatever came before. Otherwise the delta is added with
    // 16-bit wraparound: 32000 + 1000 becomes -32536.
    return (b & 0x80) ? absoluteValue(b) : int16_t(uint16_t(int32_t(v) + t[b]));
  };
  if (d.channels == 2) {
    // Silent decoding still steps through every code so left and right stay right for the next
    // call; only the output is zeroed afterwards.
    if (silent) {
      for (size_t i = 0; i < frames; ++i) {
        l = step(l, src[2 * i]);
        r = step(r, src[2 * i + 1]);
      }
      std::memset(dst, 0, frames * 2 * sizeof(int16_t));
    } else {
      for (size_t i = 0; i < frames; ++i) {
        l = step(l, src[2 * i]);
        r = step(r, src[2 * i + 1]);
        dst[2 * i] = l;
        dst[2 * i + 1] = r;
      }
    }
  } else {
    // Mono uses only left; right keeps its old value.
    for (size_t i = 0; i < frames; ++i) {
      l = step(l, src[i]);
      dst[i] = silent ? int16_t(0) : l;
    }
  }
  // The values carry over so the next call continues seamlessly. A caller that jumps in the data
  // must set them itself, for instance to the header's loopLeft and loopRight.
  d.left = l;
  d.right = r;
}

bool decodeWady(const uint8_t* data, size_t size, WadyHeader& h, std::vector<int16_t>& pcm, std::string& why) {
  if (!readWadyHeader(data, size, h, why)) return false;
  WadyDecoder d;
  d.channels = h.channels;
  d.setScale(h.scale);
  pcm.assign(h.dataLength, 0);
  // One byte per sample, so pcm holds dataLength samples. The division is exact because
  // readWadyHeader rounded the length to whole frames. A fresh decoder starts both channels at 0.
  wadyDecode(d, data + kWadyHeaderSize, pcm.data(), h.dataLength / uint32_t(h.channels));
  return true;
}

namespace {

// The closest code for one channel at a given multiplier. A table gives, for every wanted
// change of value in -65536..65536, the delta code that comes nearest to it.
class CodeChooser {
 public:
  // One entry per wanted change from -kSpan to kSpan: 131073 codes.
  explicit CodeChooser(int scale) : nearest_(2 * kSpan + 1) {
    std::array<Entry, 128> sorted;
    for (int c = 0; c < 128; ++c) sorted[size_t(c)] = {scale * wadyDelta(c), uint8_t(c)};
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.delta < b.delta; });
    size_t k = 0;
    for (int want = -kSpan; want <= kSpan; ++want) {
      while (k + 1 < sorted.size() && std::abs(sorted[k + 1].delta - want) <= std::abs(sorted[k].delta - want)) ++k;
      nearest_[size_t(want + kSpan)] = sorted[k].code;
    }
    for (int c = 0; c < 128; ++c) deltas_[c] = scale * wadyDelta(c);
  }

  // -> the code; `value` becomes the decoded value.
  uint8_t choose(int16_t& value, int target) const {
    // An absolute code: the nearest multiple of 512 in range.
    int k = (target + (target >= 0 ? 256 : -256)) / 512;
    // k is kept within seven signed bits. absoluteValue shifts those bits left by 9, so k = -1
    // gives -512 and k = -64 gives -32768. A target of 1000 gives k = (1000 + 256) / 512 = 2,
    // which is 1024 with an error of 24.
    k = std::clamp(k, -64, 63);
    uint8_t best = uint8_t(0x80 | (k & 0x7F));
    int16_t bestValue = absoluteValue(best);
    int bestErr = std::abs(bestValue - target);
    // Deltas, including ones that wrap around the 16-bit range.
    const int d = target - value;
    // Tries the plain difference, then the difference shifted by 65536 either way, so a wrapping
    // delta can cross the 16-bit boundary. Value 32000 with target -32000 gives d = -64000, and
    // the +1 wrap wants 1536. The loop stops as soon as the error is 0.
    for (int wrap = -1; wrap <= 1 && bestErr > 0; ++wrap) {
      const int want = std::clamp(d + wrap * 65536, -kSpan, kSpan);
      const uint8_t code = nearest_[size_t(want + kSpan)];
      // Computed exactly as wadyDecode's step, so the encoder's value tracks the decoder's state.
      const int16_t v = int16_t(uint16_t(int32_t(value) + deltas_[code]));
      const int err = std::abs(v - target);
      // Strict comparison, so on equal error the absolute code, or an earlier wrap, is kept.
      if (err < bestErr) {
        bestErr = err;
        best = code;
        bestValue = v;
      }
    }
    // The next sample's delta is then taken from what the decoder will hold, not from the source
    // sample, so the error does not build up.
    value = bestValue;
    return best;
  }

 private:
  // Large enough for any difference between two 16-bit values.
  static constexpr int kSpan = 65536;
  struct Entry {
    int delta;
    uint8_t code;
  };
  std::vector<uint8_t> nearest_;
  int deltas_[128];
};

// Squared error of encoding frames [from, to) of one channel at a scale, from value 0.
double trialError(const int16_t* pcm, int channels, int c, size_t from, size_t to, int scale) {
  CodeChooser ch(scale);
  // Each piece starts from 0, as the real encoder does at frame 0, so pieces in mid-clip are
  // scored without their real starting value.
  int16_t v = 0;
  double err = 0;
  for (size_t i = from; i < to; ++i) {
    const int target = pcm[i * size_t(channels) + size_t(c)];
    ch.choose(v, target);
    const double e = double(v) - target;
    err += e * e;
  }
  return err;
}

// The multiplier that loses least, tried on up to eight quarter-second pieces spread over the
// clip, among a spread of candidates (the loss changes slowly from one multiplier to the next).
int chooseScale(const int16_t* pcm, size_t frames, int channels, int rate) {
  const size_t piece = std::max<size_t>(size_t(rate) / 4, 1);
  // At 44100 samples per second a piece is 11025 frames, and a clip of up to 88200 frames is
  // scored whole as one piece.
  const int pieces = frames <= piece * 8 ? 1 : 8;
  int best = 1;
  double bestErr = std::numeric_limits<double>::infinity();
  for (int scale : {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32}) {
    double err = 0;
    for (int p = 0; p < pieces; ++p) {
      // The pieces are evenly spaced, the first starting at 0 and the last ending at frames.
      // Frames exceeds eight pieces here, so frames - piece cannot wrap.
      size_t from = pieces == 1 ? 0 : (frames - piece) * size_t(p) / size_t(pieces - 1);
      size_t to = pieces == 1 ? frames : from + piece;
      for (int c = 0; c < channels; ++c) err += trialError(pcm, channels, c, from, to, scale);
    }
    // On equal error the earlier, smaller multiplier stays.
    if (err < bestErr) {
      bestErr = err;
      best = scale;
    }
  }
  return best;
}

}  // namespace

bool encodeWady(const int16_t* pcm, size_t frames, int channels, int rate, const WadyEncodeOptions& opt,
                std::vector<uint8_t>& out, std::string& why) {
  if (channels != 1 && channels != 2) {
    why = "music must have one or two channels";
    return false;
  }
  if (rate < 1 || uint32_t(rate) > kWadyMaxRate) {
    why = "music rate " + std::to_string(rate) + " above 44100 samples per second";
    return false;
  }
  if (frames == 0) {
    why = "music without samples";
    return false;
  }
  // Keeps dataLength plus the header within 32 bits.
  if (frames * size_t(channels) > 0xFFFFFFFFull - kWadyHeaderSize) {
    why = "music too long for one entry";
    return false;
  }
  const uint32_t end = opt.loopEndFrame ? opt.loopEndFrame : uint32_t(frames);
  if (opt.loopEndFrame > frames) {
    why = "loop end " + std::to_string(opt.loopEndFrame) + " past the last sample (" + std::to_string(frames) + ")";
    return false;
  }
  if (opt.loopStartFrame >= end) {
    why = "loop start " + std::to_string(opt.loopStartFrame) + " not before the loop end " + std::to_string(end);
    return false;
  }
  // A multiplier of 0 means choose one; 1..255 is used as given because the header stores it in
  // one byte.
  if (opt.scale < 0 || opt.scale > 255) {
    why = "step multiplier outside 0..255";
    return false;
  }
  WadyHeader h;
  h.scale = opt.scale ? opt.scale : chooseScale(pcm, frames, channels, rate);
  h.channels = channels;
  h.rate = uint32_t(rate);
  h.dataLength = uint32_t(frames * size_t(channels));
  // The header's loop offsets are in bytes: frame 1000 of stereo is byte 2000. A loopEndFrame of 0
  // stays 0, meaning the end of the data.
  h.loopEnd = opt.loopEndFrame * uint32_t(channels);
  h.loopStart = opt.loopStartFrame * uint32_t(channels);
  out.assign(kWadyHeaderSize + h.dataLength, 0);
  CodeChooser chooser(h.scale);
  int16_t values[2] = {0, 0};
  uint8_t* data = out.data() + kWadyHeaderSize;
  for (size_t i = 0; i < frames; ++i) {
    // Recorded before frame loopStartFrame is encoded, so a player jumping back resumes with the
    // exact state the decoder had there. Mono leaves loopRight at 0.
    if (i == opt.loopStartFrame) {
      // The decoder resumes here with these values after each jump back.
      h.loopLeft = values[0];
      h.loopRight = values[1];
    }
    for (int c = 0; c < channels; ++c)
      data[i * size_t(channels) + size_t(c)] = chooser.choose(values[c], pcm[i * size_t(channels) + size_t(c)]);
  }
  // Written last because loopLeft and loopRight are known only after the loop.
  writeWadyHeader(h, out.data());
  return true;
}

double signalToNoiseDb(const int16_t* source, const int16_t* decoded, size_t samples) {
  double sig = 0, noise = 0;
  for (size_t i = 0; i < samples; ++i) {
    const double s = source[i], e = double(decoded[i]) - source[i];
    sig += s * s;
    noise += e * e;
  }
  // Checked before the signal, so two silent inputs give +infinity; a silent source with any noise
  // gives -infinity.
  if (noise == 0) return std::numeric_limits<double>::infinity();
  if (sig == 0) return -std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(sig / noise);
}

}  // namespace velt::sound
