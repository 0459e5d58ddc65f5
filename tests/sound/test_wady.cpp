// The WADY music format: decoding rules, header checks, and the encoder's round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sound/wady.h"

using namespace velt::sound;

namespace {

// Builds one WADY entry: a kWadyHeaderSize header written by writeWadyHeader, followed by the raw
// data bytes. dataLength is taken from the data's size, so the header and the data agree exactly,
// and cutting off a single byte is enough to trip the length check.
std::vector<uint8_t> entry(int channels, uint32_t rate, const std::vector<uint8_t>& data, int scale = 1,
                           uint32_t loopStart = 0, uint32_t loopEnd = 0, int16_t ll = 0, int16_t lr = 0) {
  WadyHeader h;
  h.scale = scale;
  h.channels = channels;
  h.rate = rate;
  h.dataLength = uint32_t(data.size());
  h.loopStart = loopStart;
  h.loopEnd = loopEnd;
  h.loopLeft = ll;
  h.loopRight = lr;
  std::vector<uint8_t> out(kWadyHeaderSize);
  writeWadyHeader(h, out.data());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Decodes with a fresh decoder, one output sample per input byte. The frame count passed on is
// bytes divided by channels, so each frame takes one byte per channel.
std::vector<int16_t> decodeBytes(const std::vector<uint8_t>& bytes, int channels = 1, int scale = 1) {
  WadyDecoder d;
  d.channels = channels;
  d.setScale(scale);
  std::vector<int16_t> out(bytes.size());
  wadyDecode(d, bytes.data(), out.data(), bytes.size() / size_t(channels));
  return out;
}

}  // namespace

// Absolute codes have the high bit set and give (c & 0x7F) << 9 as int16. For example, 0x81 gives
// 1 << 9 = 512, 0xBF gives 63 << 9 = 32256, 0xC0 gives 64 << 9, which wraps to -32768, and 0xFF
// gives 65024, which wraps to -512.
TEST(WadyDecode, AbsoluteAndNoChangeCodes) {
  // 0x81 sets 512; 0x00 and 0x40 change nothing; 0x80 sets 0; 0xBF, 0xC0, 0xFF are the
  // extremes of the absolute codes.
  auto v = decodeBytes({0x81, 0x00, 0x40, 0x80, 0xBF, 0xC0, 0xFF, 0x3F, 0x7F});
  // The last two values are deltas from the previous sample: -512 + 1000 = 488, then 488 - 1000 =
  // -512.
  std::vector<int16_t> want = {512, 512, 512, 0, 32256, -32768, -512, 488, -512};
  EXPECT_EQ(v, want);
}

TEST(WadyDecode, DeltasScaleAndWrapWithoutClamping) {
  // Scale 3: code 63 adds 3000 each time; from 32256 the sum passes 32767 and wraps.
  auto v = decodeBytes({0xBF, 0x3F, 0x3F, 0x7F}, 1, 3);
  EXPECT_EQ(v[0], 32256);
  // 32256 + 3000 = 35256 is past 32767, so it wraps to -30280 instead of being held at the top.
  EXPECT_EQ(v[1], int16_t(32256 + 3000 - 65536));
  EXPECT_EQ(v[2], int16_t(32256 + 6000 - 65536));
  // 6000 - 3000 brings the sum back to the same wrapped value as the second sample.
  EXPECT_EQ(v[3], int16_t(32256 + 3000 - 65536));  // code 127 is -1000 * 3
  // Scale 255 times the largest step wraps more than once' worth of range, still modular.
  auto w = decodeBytes({0x3F}, 1, 255);
  // A fresh decoder starts at 0, and 1000 * 255 = 255000 reduces to 58392 as uint16, which reads
  // as -7144 as int16.
  EXPECT_EQ(w[0], int16_t(uint16_t(255000)));
}

// Each channel keeps its own running value. A silent call writes zeros but still advances both
// values.
TEST(WadyDecode, StereoKeepsOneValuePerChannelAndSilentStillAdvances) {
  WadyDecoder d;
  d.channels = 2;
  d.setScale(1);
  const uint8_t bytes[] = {0x81, 0x82, 0x01, 0x41, 0x01, 0x41};
  int16_t out[6];
  // The count is in frames: 1 frame here reads 2 bytes, and 2 frames in the next call read 4.
  wadyDecode(d, bytes, out, 1);
  wadyDecode(d, bytes + 2, out + 2, 2, /*silent=*/true);
  EXPECT_EQ(out[0], 512);
  EXPECT_EQ(out[1], 1024);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(out[i], 0);
  // Two 0x01 codes added 2 each to the left value, while two 0x41 codes took 2 each from the right
  // value.
  EXPECT_EQ(d.left, 512 + 4);
  EXPECT_EQ(d.right, 1024 - 4);
}

TEST(WadyHeader, RefusesDamagedHeaders) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto good = entry(2, 22050, std::vector<uint8_t>(100, 0x80));
  // Copies the good entry and overwrites bytes at an offset. Multi-byte fields are little-endian,
  // so {0x80, 0xBB, 0, 0} is 48000.
  auto withField = [&](size_t at, std::vector<uint8_t> v) {
    auto b = good;
    std::memcpy(b.data() + at, v.data(), v.size());
    return b;
  };
  std::vector<Case> cases = {
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"magic", withField(0, {'W', 'A', 'V', 'E'})},
      {"no channels", withField(6, {0, 0})},
      {"three channels", withField(6, {3, 0})},
      {"rate 0", withField(8, {0, 0, 0, 0})},
      {"rate 48000", withField(8, {0x80, 0xBB, 0, 0})},
      {"data cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"loop end past data", withField(20, {101, 0, 0, 0})},
      {"loop start at loop end", withField(20, {50, 0, 0, 0, 50, 0, 0, 0})},
      {"loop start past data end", withField(24, {100, 0, 0, 0})},
  };
  WadyHeader h;
  std::string why;
  // The untouched entry must pass, so each failure below comes from its own single change.
  ASSERT_TRUE(readWadyHeader(good.data(), good.size(), h, why)) << why;
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.rate, 22050u);
  for (const Case& c : cases) {
    // why is cleared first, so every refusal has to give a reason of its own.
    why.clear();
    EXPECT_FALSE(readWadyHeader(c.bytes.data(), c.bytes.size(), h, why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // Odd loop offsets of a stereo track are rounded down to whole frames.
  auto odd = withField(20, {51, 0, 0, 0, 7, 0, 0, 0});
  ASSERT_TRUE(readWadyHeader(odd.data(), odd.size(), h, why)) << why;
  EXPECT_EQ(h.loopEnd, 50u);
  EXPECT_EQ(h.loopStart, 6u);
}

TEST(WadyEncode, RoundTripIsCloseAndRecordsLoopValues) {
  // Two seconds of a chord with a little noise, stereo at 22050 Hz.
  const int rate = 22050;
  const size_t frames = size_t(rate) * 2;
  std::vector<int16_t> pcm(frames * 2);
  // A linear congruential generator with a fixed seed keeps the noise the same on every run. seed
  // >> 16 % 400 - 200 stays within ±200, so peaks stay near 14200, well inside int16.
  uint32_t seed = 1;
  for (size_t i = 0; i < frames; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double t = double(i) / rate;
    const double s = 9000 * std::sin(2 * M_PI * 220 * t) + 5000 * std::sin(2 * M_PI * 330 * t) +
                     double(int(seed >> 16) % 400 - 200);
    pcm[2 * i] = int16_t(s);
    pcm[2 * i + 1] = int16_t(s * 0.5);
  }
  WadyEncodeOptions opt;
  // The loop points are given in frames but stored per sample: 1000 frames times 2 channels gives
  // 2000, and 40000 frames gives 80000.
  opt.loopStartFrame = 1000;
  opt.loopEndFrame = 40000;
  std::vector<uint8_t> out;
  std::string why;
  ASSERT_TRUE(encodeWady(pcm.data(), frames, 2, rate, opt, out, why)) << why;
  WadyHeader h;
  std::vector<int16_t> dec;
  ASSERT_TRUE(decodeWady(out.data(), out.size(), h, dec, why)) << why;
  EXPECT_EQ(h.loopStart, 2000u);
  EXPECT_EQ(h.loopEnd, 80000u);
  EXPECT_EQ(dec.size(), pcm.size());
  EXPECT_GT(signalToNoiseDb(pcm.data(), dec.data(), pcm.size()), 30.0);
  // The loop values are the decoder's values just before the loop start.
  EXPECT_EQ(h.loopLeft, dec[2 * 999]);
  EXPECT_EQ(h.loopRight, dec[2 * 999 + 1]);
  // Greedy: no single sample could have been closer (spot check against every code).
  WadyDecoder d;
  d.setScale(h.scale);
  for (size_t i = 100; i < 110; ++i) {
    const int prev = dec[2 * (i - 1)], target = pcm[2 * i];
    int best = 1 << 30;
    for (int c = 0; c < 256; ++c) {
      // Mirrors the decoder. A code with the high bit set is absolute; any other code adds its
      // delta to the previous decoded left sample, wrapping to int16.
      const int v = c & 0x80 ? int16_t(uint16_t((c & 0x7F) << 9)) : int16_t(uint16_t(prev + d.deltas[c]));
      best = std::min(best, std::abs(v - target));
    }
    // The encoder's error must equal the best error over all 256 codes, given the previously
    // decoded sample.
    EXPECT_EQ(std::abs(dec[2 * i] - target), best) << i;
  }
}

TEST(WadyEncode, RefusesWhatTheFormatCannotHold) {
  std::vector<int16_t> pcm(100, 0);
  std::vector<uint8_t> out;
  std::string why;
  WadyEncodeOptions opt;
  // 48000 Hz, three channels, a loop end past the 100 frames, and a loop start equal to its end
  // are each refused.
  EXPECT_FALSE(encodeWady(pcm.data(), 100, 1, 48000, opt, out, why));
  EXPECT_FALSE(encodeWady(pcm.data(), 100, 3, 22050, opt, out, why));
  opt.loopEndFrame = 101;
  EXPECT_FALSE(encodeWady(pcm.data(), 100, 1, 22050, opt, out, why));
  opt.loopEndFrame = 50;
  opt.loopStartFrame = 50;
  EXPECT_FALSE(encodeWady(pcm.data(), 100, 1, 22050, opt, out, why));
}
