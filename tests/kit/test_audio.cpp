// The kit's mixer and sound decoders: volume curve, resampling, loops, the headless WAV
// mix, and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kit/kit.h"
#include "support/test_support.h"

using namespace velt;
using namespace velt::test;

namespace {

// Each test gets a headless sound system whose settings live in its own scratch folder, and
// TearDown shuts it down; init can run again after soundShutdown to restart with a WAV output
// path, as the last test does.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override { init(""); }
  void TearDown() override { kit::soundShutdown(); }
  void init(const std::string& audioOut) {
    kit::Options o;
    o.headless = true;
    o.configDir = dir.path();
    o.audioOut = audioOut;
    kit::configure(o);
    ASSERT_TRUE(kit::soundInit());
  }
  // The mix is interleaved stereo, so `frames` frames need frames * 2 samples; the tests read the
  // left channel at even indices and the right at odd ones.
  std::vector<int16_t> mix(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    kit::mixInto(out.data(), frames);
    return out;
  }
  ScratchDir dir{"audio"};
};

// Every channel of a frame gets the same value, and `amp` is the peak in sample units; at 441 Hz
// and 44,100 Hz one period is exactly 100 frames.
std::vector<int16_t> sine(size_t frames, int channels, int rate, double freq, double amp) {
  std::vector<int16_t> s(frames * size_t(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s[i * size_t(channels) + size_t(c)] = int16_t(amp * std::sin(2 * M_PI * freq * double(i) / rate));
  return s;
}

// `n` counts samples, not frames, and a stride of 2 reads one channel of interleaved stereo, so
// rms(out, 44100, 2) covers 22,050 left samples; no samples gives 0.
double rms(const int16_t* s, size_t n, size_t stride = 1) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < n; i += stride, ++count) sum += double(s[i]) * s[i];
  return count ? std::sqrt(sum / double(count)) : 0;
}

// A failed read leaves the vector empty, which is why the damaged-file test asserts that both
// files are non-empty before cutting them.
std::vector<uint8_t> fileBytes(const std::string& name) {
  std::vector<uint8_t> b;
  kit::readFile(sourceDir() + "/tests/sound/data/" + name, b);
  return b;
}

}  // namespace

TEST_F(AudioTest, VolumeFollowsTheStatedCurve) {
  auto src = sine(4410, 2, 44100, 441, 20000);
  for (int v : {255, 200, 128, 33, 1, 0}) {
    SCOPED_TRACE(v);
    int h = kit::loadSoundPcm(src.data(), 4410, 2, 44100);
    kit::setSoundVolume(h, v);
    kit::playSound(h, false);
    auto out = mix(4410);
    const int g = kit::soundGainQ16(v);
    // One sound at a given volume must come out bit-exact as source times the Q16 gain shifted
    // down by 16; the RMS ratio then checks that the gain is (v/255)², e.g. v = 128 gives 16384 /
    // 65025 ≈ 0.252.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], int16_t((int64_t(src[i]) * g) >> 16)) << i;
    EXPECT_NEAR(rms(out.data(), out.size()) / rms(src.data(), src.size()), double(v) * v / 65025, 0.001);
    kit::deleteSound(h);
  }
  EXPECT_EQ(kit::soundGainQ16(255), 65536);
  EXPECT_EQ(kit::streamGainQ16(-10000), 0);
  EXPECT_NEAR(kit::streamGainQ16(-600) / 65536.0, 0.501, 0.001);
}

TEST_F(AudioTest, MonoGoesToBothSidesAndOtherRatesAreResampled) {
  auto src = sine(11025, 1, 22050, 441, 16000);
  // 11,025 frames at 22,050 Hz last half a second, which is 22,050 output frames; the extra 100
  // mixed frames must be silent and the sound no longer playing.
  int h = kit::loadSoundPcm(src.data(), 11025, 1, 22050);
  kit::playSound(h, false);
  auto out = mix(22050 + 100);
  EXPECT_FALSE(kit::soundPlaying(h));
  for (size_t i = 0; i < 22050; ++i) ASSERT_EQ(out[2 * i], out[2 * i + 1]);
  // Every second output frame is a source frame; the ones between lie between them.
  for (size_t i = 0; i + 1 < 11025; ++i) {
    ASSERT_EQ(out[4 * i], src[i]);
    ASSERT_EQ(out[4 * i + 2], int16_t(src[i] + (src[i + 1] - src[i]) / 2));
  }
  for (size_t i = 22050; i < 22150; ++i) ASSERT_EQ(out[2 * i], 0);
  // Half a second at 22,050 Hz is half a second at 44,100 Hz.
  EXPECT_NEAR(rms(out.data(), 44100, 2), rms(src.data(), src.size()), 30);
}

TEST_F(AudioTest, LoopedSoundsResumeAtTheirLoopPosition) {
  std::vector<int16_t> src(1000);
  for (int i = 0; i < 1000; ++i) src[size_t(i)] = int16_t(i);
  int h = kit::loadSoundPcm(src.data(), 1000, 1, 44100);
  kit::setSoundLoopPos(h, 10);  // 441 frames
  kit::playSound(h, true);
  // After frame 999 the sound restarts at frame 441, so each later pass is 559 frames; 2,200
  // frames cover 1000 + 2 × 559 = 2118 and go beyond, so it is still playing.
  auto out = mix(2200);
  EXPECT_EQ(out[2 * 999], 999);
  EXPECT_EQ(out[2 * 1000], 441);
  EXPECT_EQ(out[2 * (1000 + 559)], 441);
  EXPECT_TRUE(kit::soundPlaying(h));
  kit::stopSound(h);
  EXPECT_FALSE(kit::soundPlaying(h));
  kit::deleteSound(h);
  EXPECT_EQ(kit::soundCount(), 0);
  kit::deleteSound(h);  // twice, and bad handles: nothing happens
  kit::playSound(-1, true);
  EXPECT_FALSE(kit::soundPlaying(12345));
}

TEST_F(AudioTest, DecodesOggMp3AndWav) {
  auto ogg = fileBytes("tone.ogg");
  int h = kit::loadSoundMemory(ogg);
  ASSERT_GE(h, 0) << kit::soundError();
  kit::playSound(h, false);
  auto out = mix(44100);
  // A 440 Hz sine at half scale, 1 s at 22,050 Hz: RMS about 0.35 of full scale.
  EXPECT_NEAR(rms(out.data(), 80000, 2), 0.5 * 32767 / std::sqrt(2.0), 400);
  kit::deleteSound(h);

  auto mp3 = fileBytes("tone.mp3");
  h = kit::loadSoundMemory(mp3);
  ASSERT_GE(h, 0) << kit::soundError();
  kit::playSound(h, false);
  out = mix(44100);
  // A low bit rate costs the tone a little of its level.
  EXPECT_NEAR(rms(out.data() + 8000, 60000, 2), 0.5 * 32767 / std::sqrt(2.0), 1200);
  // An offset of 8001 starts on the right channel, which is expected at a quarter of full scale,
  // half the left's level.
  EXPECT_NEAR(rms(out.data() + 8001, 60000, 2), 0.25 * 32767 / std::sqrt(2.0), 800);
  kit::deleteSound(h);

  // WAV, 8-bit mono.
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0,
                              'd', 'a', 't', 'a', 4, 0, 0, 0, 128, 255, 0, 192};
  // The header gives 44,100 Hz, so no resampling happens; each unsigned byte b becomes (b − 128)
  // << 8, so 128 gives 0, 255 gives 127 << 8, 0 gives −128 << 8 and 192 gives 64 << 8.
  h = kit::loadSoundMemory(wav);
  ASSERT_GE(h, 0) << kit::soundError();
  kit::playSound(h, false);
  out = mix(4);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 127 << 8);
  EXPECT_EQ(out[4], -128 << 8);
  EXPECT_EQ(out[6], 64 << 8);
}

TEST_F(AudioTest, DamagedFilesAreRefusedWithAReason) {
  auto ogg = fileBytes("tone.ogg");
  auto mp3 = fileBytes("tone.mp3");
  ASSERT_FALSE(ogg.empty());
  ASSERT_FALSE(mp3.empty());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"ogg cut in its headers", {ogg.begin(), ogg.begin() + 200}},
      {"ogg cut in its sound", {ogg.begin(), ogg.begin() + long(ogg.size() * 2 / 3)}},
      {"mp3 cut to its first bytes", {mp3.begin(), mp3.begin() + 3}},
      {"wav cut in its header", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0}},
      {"nothing", {}},
      {"noise", std::vector<uint8_t>(3000, 0x5A)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kit::loadSoundMemory(c.bytes), -1) << c.what;
    EXPECT_FALSE(kit::soundError().empty()) << c.what;
  }
  EXPECT_EQ(kit::loadSoundFile(dir.file("missing.ogg")), -1);
  // Failed loads leave no sound behind.
  EXPECT_EQ(kit::soundCount(), 0);
  // A cut-short MP3 plays the frames it has, or is refused; it never crashes.
  for (size_t cut : {mp3.size() / 3, mp3.size() / 2, mp3.size() - 7}) {
    int h = kit::loadSoundMemory(mp3.data(), cut);
    // A refused cut returns −1, and deleting that bad handle does nothing, as the loop test shows.
    kit::deleteSound(h);
  }
}

TEST_F(AudioTest, HeadlessMixFollowsTheVirtualClockIntoAWavFile) {
  // SetUp already started a mix without file output, so it is shut down before restarting with a
  // WAV path.
  kit::soundShutdown();
  init(dir.file("mix.wav"));
  auto src = sine(4410, 2, 44100, 441, 10000);
  int h = kit::loadSoundPcm(src.data(), 4410, 2, 44100);
  // 100 ms is 4,410 frames of silence; the 4,410-frame sound then ends at frame 8,820, and 1,000
  // ms in all is 44,100 frames.
  kit::mixUntil(100);  // 0.1 s of silence
  kit::playSound(h, false);
  kit::mixUntil(1000);
  EXPECT_EQ(kit::mixedFrames(), 44100);
  kit::soundShutdown();
  std::vector<uint8_t> wav;
  ASSERT_TRUE(kit::readFile(dir.file("mix.wav"), wav));
  // A 44-byte header plus 44,100 frames of 16-bit stereo, 4 bytes each.
  ASSERT_EQ(wav.size(), 44u + 44100 * 4);
  EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
  const int16_t* s = reinterpret_cast<const int16_t*>(wav.data() + 44);
  EXPECT_EQ(s[2 * 4409], 0);
  // Output frame 4,411 is source frame 1, whose left sample is src[2].
  EXPECT_EQ(s[2 * 4410 + 2], src[2]);
  EXPECT_EQ(s[2 * (4410 + 4410)], 0);
}
