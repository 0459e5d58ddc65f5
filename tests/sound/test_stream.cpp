// The music stream: what reaches the mixer, frame by frame, against a plain decode of the
// track that follows its loop.
#include <gtest/gtest.h>

#include <fstream>

#include "kit/kit.h"
#include "sound/stream.h"
#include "support/test_support.h"

using namespace velt;
using namespace velt::sound;
using namespace velt::test;

namespace {

constexpr int kRate = 44100;
constexpr int kFrameSamples = kRate / 60;  // mixer frames per 60 Hz frame

struct Track {
  int channels = 2;
  uint32_t seconds10 = 60;  // length in tenths of a second
  uint32_t loopStart = 0, loopEnd = 0;  // frames
  int16_t loopLeft = 0, loopRight = 0;
  bool loopValuesFromDecode = true;  // else the given ones
};

std::vector<uint8_t> trackBytes(const Track& t, WadyHeader& h) {
  const uint32_t frames = kRate * t.seconds10 / 10;
  std::vector<uint8_t> data(size_t(frames) * size_t(t.channels));
  uint32_t seed = 7;
  for (size_t i = 0; i < data.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Mostly small deltas, now and then an absolute value.
    data[i] = (seed >> 24) < 8 ? uint8_t(0x80 | (seed >> 9 & 0x7F)) : uint8_t(seed >> 12 & 0x7F);
  }
  h = WadyHeader{};
  h.scale = 2;
  h.channels = t.channels;
  h.rate = kRate;
  h.dataLength = uint32_t(data.size());
  h.loopStart = t.loopStart * uint32_t(t.channels);
  h.loopEnd = t.loopEnd * uint32_t(t.channels);
  if (t.loopValuesFromDecode) {
    WadyDecoder d;
    d.channels = t.channels;
    d.setScale(h.scale);
    std::vector<int16_t> tmp(h.loopStart);
    wadyDecode(d, data.data(), tmp.data(), t.loopStart);
    h.loopLeft = d.left;
    h.loopRight = d.right;
  } else {
    h.loopLeft = t.loopLeft;
    h.loopRight = t.loopRight;
  }
  std::vector<uint8_t> out(kWadyHeaderSize);
  writeWadyHeader(h, out.data());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The plain decode: from the start to the loop end, then the loop over and over, the decoder
// values set from the header at each jump; `silentAfterWrap` zeroes what follows a jump.
std::vector<int16_t> reference(const std::vector<uint8_t>& bytes, const WadyHeader& h, size_t frames,
                               bool silentAfterWrap) {
  const uint8_t* data = bytes.data() + kWadyHeaderSize;
  const size_t ch = size_t(h.channels);
  WadyDecoder d;
  d.channels = h.channels;
  d.setScale(h.scale);
  std::vector<int16_t> out(frames * 2);
  size_t pos = 0;
  bool wrapped = false;
  for (size_t f = 0; f < frames; ++f) {
    if (pos >= h.effectiveLoopEnd()) {
      pos = h.loopStart;
      d.left = h.loopLeft;
      d.right = h.loopRight;
      wrapped = true;
    }
    int16_t s[2];
    wadyDecode(d, data + pos, s, 1);
    pos += ch;
    const bool mute = wrapped && silentAfterWrap;
    out[2 * f] = mute ? 0 : s[0];
    out[2 * f + 1] = mute ? 0 : (ch == 2 ? s[1] : s[0]);
  }
  return out;
}

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::Options o;
    o.headless = true;
    o.configDir = dir.path();
    kit::configure(o);
    ASSERT_TRUE(kit::soundInit());
    initMusicDevice();
    ASSERT_EQ(stream.deviceReady, 1);
  }
  void TearDown() override {
    resetStream();
    kit::soundShutdown();
  }

  std::string start(const Track& t, WadyHeader& h, std::vector<uint8_t>& bytes) {
    bytes = trackBytes(t, h);
    // Put the entry at an offset inside a bigger file, as in an archive.
    std::vector<uint8_t> file(1000, 0xEE);
    file.insert(file.end(), bytes.begin(), bytes.end());
    file.resize(file.size() + 500, 0xEE);
    const std::string path = dir.file("vt_bgm.vlt");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    startStream(path, 1000, bytes.size());
    if (stream.voice >= 0) kit::setStreamVolume(stream.voice, 0);  // full: samples pass unchanged
    return path;
  }

  // Runs `frames` 60 Hz frames: service, then the mixer plays a frame's worth.
  std::vector<int16_t> play(int frames) {
    std::vector<int16_t> out(size_t(frames) * kFrameSamples * 2);
    for (int f = 0; f < frames; ++f) {
      serviceStream();
      kit::mixInto(out.data() + size_t(f) * kFrameSamples * 2, kFrameSamples);
    }
    return out;
  }

  void expectSame(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != want[i]) {
        FAIL() << "first difference at sample " << i << " (frame " << i / 2 << "): " << got[i] << " vs " << want[i];
      }
  }

  ScratchDir dir{"stream"};
};

}  // namespace

TEST_F(StreamTest, LoopsForeverThroughRefills) {
  struct Case {
    const char* what;
    Track t;
  };
  const std::vector<Case> cases = {
      {"whole data from the loop start", {2, 60, kRate, 0}},
      {"loop end 0 and start 0: the whole track", {2, 55, 0, 0}},
      {"mono", {1, 50, kRate / 2, kRate * 9 / 2}},
      {"loop end inside the first four seconds", {2, 60, kRate / 2, kRate * 5 / 2}},
      {"loop shorter than a second", {2, 50, kRate * 3, kRate * 3 + 9000}},
      {"loop shorter than a second inside the first four", {1, 50, 1000, 3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WadyHeader h;
    std::vector<uint8_t> bytes;
    start(c.t, h, bytes);
    ASSERT_EQ(stream.wholeSound, 0);
    const int frames = 60 * 13;
    auto got = play(frames);
    expectSame(got, reference(bytes, h, size_t(frames) * kFrameSamples, false));
    EXPECT_TRUE(kit::soundPlaying(stream.voice));
    stopStream();
  }
}

TEST_F(StreamTest, LoopEndOnARefillBoundaryStillSetsTheLoopValues) {
  // Five seconds of data: the first refill ends exactly at the loop end, the next one jumps
  // back without reading anything first, and must still take the header's values.
  Track t{2, 50, kRate, 0, 12345, -2345, false};
  WadyHeader h;
  std::vector<uint8_t> bytes;
  start(t, h, bytes);
  const int frames = 60 * 8;
  auto got = play(frames);
  auto want = reference(bytes, h, size_t(frames) * kFrameSamples, false);
  expectSame(got, want);
  // The loop values differ from what the decode reached there, so the check means something.
  WadyHeader h2;
  std::vector<uint8_t> natural = trackBytes({2, 50, kRate, 0}, h2);
  EXPECT_NE(h2.loopLeft, h.loopLeft);
}

TEST_F(StreamTest, ShortTrackPlaysOnceAndStops) {
  Track t{2, 25, kRate, 0};  // 2.5 s, with a loop that a short track does not use
  WadyHeader h;
  std::vector<uint8_t> bytes;
  start(t, h, bytes);
  EXPECT_EQ(stream.wholeSound, 1);
  const int frames = 60 * 4;
  auto got = play(frames);
  WadyHeader plain = h;
  plain.loopEnd = 0;
  auto want = reference(bytes, plain, size_t(kRate) * 25 / 10, false);
  want.resize(got.size(), 0);
  expectSame(got, want);
  EXPECT_FALSE(kit::soundPlaying(stream.voice));
}

TEST_F(StreamTest, MusicOnceSilencesAtTheFirstLoopBack) {
  // Stereo as the format's rule says, and mono the same way.
  for (int channels : {2, 1}) {
    SCOPED_TRACE(channels);
    stream.musicOnce = 1;
    Track t{channels, 50, kRate, kRate * 9 / 2};
    WadyHeader h;
    std::vector<uint8_t> bytes;
    start(t, h, bytes);
    const int frames = 60 * 9;
    auto got = play(frames);
    expectSame(got, reference(bytes, h, size_t(frames) * kFrameSamples, true));
    EXPECT_TRUE(kit::soundPlaying(stream.voice));  // the buffer keeps cycling
    stopStream();
    stream.musicOnce = 0;
  }
}

TEST_F(StreamTest, FadeStopsAfterItsArithmetic) {
  // Speed 30: the level runs 30, 60, ... and passes 1000 at the 33rd service.
  WadyHeader h;
  std::vector<uint8_t> bytes;
  start({2, 60, 0, 0}, h, bytes);
  play(10);
  startStreamFade(30);
  play(32);
  EXPECT_EQ(stream.streamActive, 1);
  EXPECT_EQ(stream.fadeLevel, 990);
  play(1);
  EXPECT_EQ(stream.streamActive, 0);
  EXPECT_EQ(stream.voice, -1);
}

TEST_F(StreamTest, VolumeInHundredthsOfADecibel) {
  WadyHeader h;
  std::vector<uint8_t> bytes;
  start({2, 60, 0, 0}, h, bytes);
  applyStreamVolume(255, 255, true);
  EXPECT_EQ(kit::streamVolume(stream.voice), -2);
  applyStreamVolume(255, 128, true);
  EXPECT_EQ(kit::streamVolume(stream.voice), -(5420 - 255 * 128 / 12));
  stream.fadeLevel = 500;
  applyStreamVolume(255, 255, true);
  EXPECT_EQ(kit::streamVolume(stream.voice), -3);
  applyStreamVolume(255, 255, false);
  EXPECT_EQ(kit::streamVolume(stream.voice), -9999);
  applyStreamVolume(0, 255, true);
  EXPECT_EQ(kit::streamVolume(stream.voice), -9999);
  stream.fadeLevel = 0;
}

TEST_F(StreamTest, PauseKeepsThePlaceAndResumeGoesOn) {
  WadyHeader h;
  std::vector<uint8_t> bytes;
  start({2, 60, 0, 0}, h, bytes);
  auto a = play(30);
  pauseStream();
  EXPECT_EQ(stream.streamState, 2);
  auto silent = play(20);
  for (int16_t s : silent) ASSERT_EQ(s, 0);
  resumeStream();
  auto b = play(30);
  a.insert(a.end(), b.begin(), b.end());
  expectSame(a, reference(bytes, h, size_t(60) * kFrameSamples, false));
}

TEST_F(StreamTest, DamagedEntriesPlayNothingAndSayWhy) {
  Reports reports;
  WadyHeader h;
  auto bytes = trackBytes({2, 50, 0, 0}, h);
  const std::string path = dir.file("bad.vlt");
  auto put = [&](std::vector<uint8_t> b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  };
  // Cut short: the entry's size says more than the file has.
  put(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5000));
  startStream(path, 0, bytes.size());
  EXPECT_EQ(stream.streamActive, 0);
  // No channels; a rate above 44.1 kHz.
  auto b = bytes;
  b[6] = 0;
  put(b);
  startStream(path, 0, b.size());
  EXPECT_EQ(stream.streamActive, 0);
  b = bytes;
  b[8] = 0x80, b[9] = 0xBB;  // 48000
  put(b);
  startStream(path, 0, b.size());
  EXPECT_EQ(stream.streamActive, 0);
  startStream(dir.file("missing.vlt"), 0, 100);
  EXPECT_EQ(stream.streamActive, 0);
  EXPECT_EQ(reports.texts.size(), 4u);
  EXPECT_EQ(kit::soundCount(), 0);
}
