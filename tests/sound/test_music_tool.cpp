// velt-tool pack --family music and unpack: WAV to WADY entries and back.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/kit.h"
#include "sound/wady.h"
#include "support/test_support.h"

using namespace velt;
using namespace velt::test;

namespace {

RunResult tool(std::vector<std::string> args) {
  args.insert(args.begin(), binDir() + "/velt-tool");
  return run(args);
}

// Samples are interleaved, so channel c of frame i sits at i * channels + c; each channel gets its
// own tone of 262 + 65c Hz plus a shared 392 Hz, and the peak of 7000 + 4000 = 11000 stays inside
// int16.
std::vector<int16_t> chord(size_t frames, int channels, int rate) {
  std::vector<int16_t> s(frames * size_t(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double t = double(i) / rate;
      s[i * size_t(channels) + size_t(c)] =
          int16_t(7000 * std::sin(2 * M_PI * (262 + 65 * c) * t) + 4000 * std::sin(2 * M_PI * 392 * t));
    }
  return s;
}

void writeWav(const std::string& path, const std::vector<int16_t>& s, int channels, int rate) {
  // The frame count is the sample count over the channel count: three stereo seconds at 44100 Hz
  // give 264600 samples, so 132300 frames.
  auto bytes = kit::encodeWav(s.data(), s.size() / size_t(channels), channels, rate);
  ASSERT_TRUE(kit::writeFile(path, bytes.data(), bytes.size()));
}

}  // namespace

TEST(MusicTool, PackEncodesAndUnpackDecodesWithTheLoop) {
  ScratchDir d("music-tool");
  // Mono runs at 11025 Hz and stereo at 44100 Hz; M01 takes its loop from the --loop flag and M02
  // from a sidecar .loop file, and both unpack into the same out folder.
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const int rate = channels == 1 ? 11025 : 44100;
    auto src = chord(size_t(rate) * 3, channels, rate);
    writeWav(d.file("M01.wav"), src, channels, rate);
    writeWav(d.file("M02.wav"), src, channels, rate);
    writeText(d.file("M02.loop"), "500:2000\n");
    auto r = tool({"pack", "--family", "music", "--loop", "100:0", "-o", d.file("vt_bgm.vlt"), d.file("M01.wav")});
    ASSERT_EQ(r.status, 0) << r.out;
    r = tool({"pack", "--family", "music", "-o", d.file("b.vlt"), d.file("M02.wav")});
    ASSERT_EQ(r.status, 0) << r.out;
    r = tool({"unpack", "-o", d.file("out"), d.file("vt_bgm.vlt")});
    ASSERT_EQ(r.status, 0) << r.out;
    r = tool({"unpack", "-o", d.file("out"), d.file("b.vlt")});
    ASSERT_EQ(r.status, 0) << r.out;
    // A loop end of 0 comes back as the track's length in frames: 11025 * 3 = 33075 for mono.
    EXPECT_EQ(readText(d.file("out/M01.loop")), "100:" + std::to_string(rate * 3) + "\n");
    EXPECT_EQ(readText(d.file("out/M02.loop")), "500:2000\n");
    std::vector<uint8_t> wav;
    ASSERT_TRUE(kit::readFile(d.file("out/M01.wav"), wav));
    std::vector<int16_t> back;
    int ch = 0, rt = 0;
    std::string why;
    ASSERT_TRUE(kit::decodeSoundData(wav.data(), wav.size(), back, ch, rt, why)) << why;
    EXPECT_EQ(ch, channels);
    EXPECT_EQ(rt, rate);
    ASSERT_EQ(back.size(), src.size());
    // The decode is checked by a signal-to-noise ratio above 30 dB, not sample for sample.
    EXPECT_GT(sound::signalToNoiseDb(src.data(), back.data(), src.size()), 30.0);
  }
}

// Refused content exits with status 1, while a --loop value that does not parse exits with status
// 2.
TEST(MusicTool, RefusesWhatTheFormatCannotHold) {
  ScratchDir d("music-tool-bad");
  auto src = chord(4800, 2, 48000);
  writeWav(d.file("fast.wav"), src, 2, 48000);
  auto r = tool({"pack", "--family", "music", "-o", d.file("x.vlt"), d.file("fast.wav")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("above 44100"), std::string::npos) << r.out;
  writeWav(d.file("ok.wav"), chord(1000, 1, 8000), 1, 8000);
  // The loop start of 900 lies past its end of 800 in a 1000-frame track.
  r = tool({"pack", "--family", "music", "--loop", "900:800", "-o", d.file("x.vlt"), d.file("ok.wav")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("loop start"), std::string::npos) << r.out;
  EXPECT_EQ(tool({"pack", "--family", "music", "--loop", "abc", "-o", d.file("x.vlt"), d.file("ok.wav")}).status, 2);
  writeText(d.file("junk.wav"), "RIFF....WAVEjunk");
  EXPECT_EQ(tool({"pack", "--family", "music", "-o", d.file("x.vlt"), d.file("junk.wav")}).status, 1);
}
