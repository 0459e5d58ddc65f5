// Sound channels played by whole games: headless runs write the mix with --audio-out and
// dumps, and the volumes are measured as RMS against the source, frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "kit/kit.h"
#include "support/test_support.h"

using namespace velt;
using namespace velt::test;
namespace fs = std::filesystem;

namespace {

constexpr double kAmp = 16000;
constexpr double kFreq = 44100.0 / 16;  // whole periods in every frame window

// A tone as a WAV file (the kit tells formats by content, so it may carry an .ogg name).
// side: 0 both, 1 left only, 2 right only.
void writeTone(const std::string& path, double seconds, int side = 0, int rate = 44100) {
  const size_t frames = size_t(seconds * rate);
  std::vector<int16_t> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const int16_t v = int16_t(kAmp * std::sin(2 * M_PI * kFreq * double(i) / rate));
    s[2 * i] = side == 2 ? 0 : v;
    s[2 * i + 1] = side == 1 ? 0 : v;
  }
  fs::create_directories(fs::path(path).parent_path());
  auto bytes = kit::encodeWav(s.data(), frames, 2, rate);
  ASSERT_TRUE(kit::writeFile(path, bytes.data(), bytes.size()));
}

double sourceRms() { return kAmp / std::sqrt(2.0); }
double gain(int v) { return kit::soundGainQ16(v) / 65536.0; }

struct Mix {
  std::vector<int16_t> s;  // stereo
  // RMS of one channel over the window of frame f (16 ms frames).
  double rms(int f, int ch) const {
    const size_t a = size_t(int64_t(f) * 16 * 44100 / 1000), b = size_t(int64_t(f + 1) * 16 * 44100 / 1000);
    double sum = 0;
    for (size_t i = a; i < b && 2 * i + 1 < s.size(); ++i) sum += double(s[2 * i + size_t(ch)]) * s[2 * i + size_t(ch)];
    return std::sqrt(sum / double(b - a));
  }
  double ratio(int f, int ch) const { return rms(f, ch) / sourceRms(); }
};

class Game {
 public:
  explicit Game(const std::string& name) : dir_(name) {
    src_ = dir_.file("src");
    writeText(src_ + "/config.txt", "title = sound test\nsize_code = 0\nvolume_defaults = 0, 255, 255, 255, 255, 255\n");
  }
  void script(const std::string& text) { writeText(src_ + "/scripts/_start.s", text); }
  std::string src(const std::string& rel) const { return src_ + "/" + rel; }
  std::string game(const std::string& rel) const { return dir_.file("game/" + rel); }
  std::string out(const std::string& rel) const { return dir_.file(rel); }
  // keepGoing: builds a game whose sound names the checks refuse, to see the player's side.
  void build(bool keepGoing = false) {
    std::vector<std::string> args = {binDir() + "/velt-tool", "build-game", src_, dir_.file("game")};
    if (keepGoing) args.insert(args.begin() + 2, "--keep-going");
    RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  // Plays `frames` frames; `input` lines may name files relative to the scratch folder.
  RunResult play(int frames, const std::string& input = "") {
    writeText(dir_.file("input.txt"), input);
    RunResult r = run({binDir() + "/velt", dir_.file("game"), "--headless", "--frames", std::to_string(frames), "--input",
                       dir_.file("input.txt"), "--config-dir", dir_.file("cfg"), "--audio-out", dir_.file("mix.wav")});
    std::vector<uint8_t> wav;
    kit::readFile(dir_.file("mix.wav"), wav);
    mix.s.clear();
    if (wav.size() > 44) {
      mix.s.resize((wav.size() - 44) / 2);
      std::memcpy(mix.s.data(), wav.data() + 44, mix.s.size() * 2);
    }
    return r;
  }
  std::string dump(const std::string& name) const { return readText(dir_.file(name)); }
  Mix mix;

 private:
  ScratchDir dir_;
  std::string src_;
};

// The value of "key" inside the dump's "sound" object.
std::string soundField(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"sound\": {");
  if (at == std::string::npos) return "?";
  const size_t k = json.find("\"" + key + "\": ", at);
  if (k == std::string::npos) return "?";
  const size_t v = k + key.size() + 4;
  if (json[v] == '[') return json.substr(v, json.find(']', v) - v + 1);
  if (json[v] == '"') return json.substr(v + 1, json.find('"', v + 1) - v - 1);
  return json.substr(v, json.find_first_of(",}", v) - v);
}

int firstFrameBelow(const Mix& m, int from, int ch, double ratio) {
  for (int f = from; f < from + 1000; ++f)
    if (m.ratio(f, ch) < ratio) return f;
  return -1;
}

}  // namespace

TEST(SoundChannels, LoopFadeOutOfTimeZeroTakes33FramesAt60Hz) {
  Game g("snd-lpsefo");
  g.script("@SELOOP TONE,1\n@SLEEP 480\n@LPSEFO 0,1\n@SLEEP 2000\n");
  writeTone(g.src("se/TONE.ogg"), 3.0);
  g.build();
  RunResult r = g.play(120, "100 dump " + g.out("d.json") + "\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // Full loop volume is 255 scaled by the master volume: 255 * 255 / 256 = 254.
  EXPECT_NEAR(g.mix.ratio(10, 0), gain(254), 0.003);
  const int f0 = firstFrameBelow(g.mix, 5, 0, gain(254) - 0.003);
  ASSERT_GT(f0, 20);
  // Each frame the gain falls by 65536 / 33 = 1985 (16.16).
  for (int j = 0; j < 32; ++j) {
    const int gainNow = 65536 - (j + 1) * 1985;
    EXPECT_NEAR(g.mix.ratio(f0 + j, 0), gain(254 * gainNow / 65536), 0.003) << j;
  }
  EXPECT_GT(g.mix.rms(f0 + 31, 0), 1.0);
  for (int j = 32; j < 40; ++j) EXPECT_EQ(g.mix.rms(f0 + j, 0), 0.0) << j;
  EXPECT_EQ(soundField(g.dump("d.json"), "loops"), "[\"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]");
}

TEST(SoundChannels, SeoffStopsOneSlotOrAllAndFadesTheEffect) {
  Game g("snd-seoff");
  g.script("@SELOOP LEFT,1\n@SELOOP RIGHT,2\n@SE LONG\n@SLEEP 320\n@SEOFF 2\n@SLEEP 320\n@SEOFF 0\n@SLEEP 1000\n");
  writeTone(g.src("se/LEFT.ogg"), 1.0, 1);
  writeTone(g.src("se/RIGHT.ogg"), 1.0, 2);
  writeTone(g.src("se/LONG.ogg"), 5.0, 1);
  g.build();
  RunResult r = g.play(90, "10 dump " + g.out("a.json") + "\n35 dump " + g.out("b.json") + "\n60 dump " +
                               g.out("c.json") + "\n");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string a = g.dump("a.json"), b = g.dump("b.json"), c = g.dump("c.json");
  EXPECT_EQ(soundField(a, "loops"), "[\"\", \"LEFT\", \"RIGHT\", \"\", \"\", \"\", \"\", \"\"]");
  EXPECT_EQ(soundField(a, "effect"), "LONG");
  EXPECT_EQ(soundField(b, "loops"), "[\"\", \"LEFT\", \"\", \"\", \"\", \"\", \"\", \"\"]");
  EXPECT_EQ(soundField(b, "effect"), "");
  EXPECT_EQ(soundField(c, "loops"), "[\"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]");
  EXPECT_GT(g.mix.ratio(10, 1), 0.9);
  EXPECT_EQ(g.mix.rms(35, 1), 0.0);
  EXPECT_GT(g.mix.ratio(35, 0), 0.9);
  EXPECT_EQ(g.mix.rms(60, 0), 0.0);
}

TEST(SoundChannels, VoiceVariantPlaysTheXFileWhenThereIsOne) {
  Game g("snd-variant");
  g.script("!S6=1\n@CV A01\n@SLEEP 320\n@CV B01\n@SLEEP 320\n");
  writeTone(g.src("voice/A01X.ogg"), 1.0, 1);
  writeTone(g.src("voice/A01.ogg"), 1.0, 2);
  writeTone(g.src("voice/B01.ogg"), 1.0, 2);
  g.build();
  RunResult r = g.play(45, "10 dump " + g.out("a.json") + "\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(soundField(g.dump("a.json"), "voice"), "A01");
  EXPECT_GT(g.mix.ratio(10, 0), 0.9);  // A01X
  EXPECT_EQ(g.mix.rms(10, 1), 0.0);
  EXPECT_GT(g.mix.ratio(40, 1), 0.9);  // B01: no variant
  EXPECT_EQ(g.mix.rms(40, 0), 0.0);
}

TEST(SoundChannels, LoopedEffectsDuckWhileAVoicePlays) {
  Game g("snd-duck");
  g.script("!S2=5\n@SELOOP RAIN,0\n@SLEEP 160\n@CV V1\n@SLEEP 2000\n");
  writeTone(g.src("se/RAIN.ogg"), 1.0, 1);
  writeTone(g.src("voice/V1.ogg"), 0.5, 2);
  g.build();
  RunResult r = g.play(90);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NEAR(g.mix.ratio(5, 0), gain(254), 0.003);
  const int v0 = firstFrameBelow(g.mix, 2, 0, 0.9);  // the voice starts
  ASSERT_GT(v0, 0);
  EXPECT_GT(g.mix.ratio(v0 + 2, 1), 0.9);
  // Five tenths off the class volume: 255 * 5 / 10 = 127, scaled 126.
  EXPECT_NEAR(g.mix.ratio(v0 + 2, 0), gain(126), 0.003);
  EXPECT_NEAR(g.mix.ratio(v0 + 50, 0), gain(254), 0.003);  // the voice is over
  EXPECT_EQ(g.mix.rms(v0 + 50, 1), 0.0);
}

TEST(SoundChannels, ArchiveMusicPlaysLoopsAndFadesOverThirtyThreeFrames) {
  Game g("snd-music");
  g.script("@MUSIC 1\n@SLEEP 800\n@MUSIC 1\n@SLEEP 800\n@MUSIC -30\n@SLEEP 1000\n@MUSIC 2\n@SLEEP 300\n@MUSIC 0\n@SLEEP 500\n");
  writeTone(g.src("music/M01.wav"), 5.0);
  writeTone(g.src("music/M02.wav"), 5.0, 0, 22050);
  writeText(g.src("music/M01.loop"), "44100:0\n");
  g.build();
  std::string input;
  for (int f = 20; f < 240; ++f) input += std::to_string(f) + " dump " + g.out("d" + std::to_string(f) + ".json") + "\n";
  RunResult r = g.play(240, input);
  ASSERT_EQ(r.status, 0) << r.out;
  // MUSIC with the number playing does not restart it: the read position keeps growing.
  int restart = -1, fade = -1;
  long lastPos = -1;
  for (int f = 20; f < 240; ++f) {
    const std::string d = g.dump("d" + std::to_string(f) + ".json");
    const long pos = std::stol(soundField(d, "streamPos"));
    if (soundField(d, "music") == "1" && lastPos > pos) restart = f;
    if (soundField(d, "music") == "1") lastPos = pos;
    if (fade < 0 && lastPos > 0 && soundField(d, "music") == "0") fade = f;
  }
  EXPECT_EQ(restart, -1);
  ASSERT_GT(fade, 0);
  // The level runs 30, 60, ... and the stream stops at the 33rd frame after the command.
  EXPECT_EQ(soundField(g.dump("d" + std::to_string(fade + 32) + ".json"), "musicPlaying"), "1");
  EXPECT_EQ(soundField(g.dump("d" + std::to_string(fade + 33) + ".json"), "musicPlaying"), "0");
  EXPECT_GT(g.mix.ratio(fade + 32, 0), 0.9);
  EXPECT_EQ(g.mix.rms(fade + 34, 0), 0.0);
  // Track 2 (22,050 Hz) plays, then MUSIC 0 stops it.
  int two = -1;
  for (int f = fade + 33; f < 240 && two < 0; ++f)
    if (soundField(g.dump("d" + std::to_string(f) + ".json"), "music") == "2") two = f;
  ASSERT_GT(two, 0);
  EXPECT_EQ(soundField(g.dump("d" + std::to_string(two + 5) + ".json"), "musicPlaying"), "1");
  EXPECT_GT(g.mix.ratio(two + 5, 0), 0.9);  // linear resampling softens a tone this high a little
  EXPECT_EQ(soundField(g.dump("d239.json"), "musicPlaying"), "0");
  EXPECT_EQ(g.mix.rms(238, 0), 0.0);
}

TEST(SoundChannels, FolderMusicFadesOverOneHundredFrames) {
  Game g("snd-ogm");
  g.script("@MUSIC 3\n@SLEEP 500\n@MUSIC -30\n@SLEEP 3000\n");
  g.build(true);  // the track lives in the game folder only
  writeTone(g.game("vt_ogm/BGM03.OGG"), 4.0);
  // The folder-music marker selects music from vt_ogm.
  ASSERT_EQ(run({binDir() + "/velt-tool", "pack", "--family", "music", "-o", g.game("vt_ogm.vlt")}).status, 0);
  std::string input;
  for (int f = 20; f < 170; ++f) input += std::to_string(f) + " dump " + g.out("d" + std::to_string(f) + ".json") + "\n";
  RunResult r = g.play(170, input);
  ASSERT_EQ(r.status, 0) << r.out;
  int fade = -1;
  for (int f = 20; f < 170 && fade < 0; ++f)
    if (soundField(g.dump("d" + std::to_string(f) + ".json"), "music") == "0") fade = f;
  ASSERT_GT(fade, 0);
  EXPECT_GT(g.mix.ratio(fade - 1, 0), 0.95);
  // 3000 falls by 30 a frame: half way the volume is scaled(255 * 1500 / 3000) = 126.
  EXPECT_NEAR(g.mix.ratio(fade + 50, 0), gain(126), 0.003);
  EXPECT_EQ(soundField(g.dump("d" + std::to_string(fade + 99) + ".json"), "musicPlaying"), "1");
  EXPECT_EQ(soundField(g.dump("d" + std::to_string(fade + 100) + ".json"), "musicPlaying"), "0");
  EXPECT_EQ(g.mix.rms(fade + 101, 0), 0.0);
}

TEST(SoundChannels, MissingDamagedAndRefusedSoundsAreReportedAndSilent) {
  Game g("snd-bad");
  g.script("@SE NONE\n@CV CUT\n@SELOOP ../ESCAPE,1\n@SE GOOD\n@MUSIC 1\n@SLEEP 500\n");
  writeTone(g.src("se/GOOD.ogg"), 1.0);
  writeText(g.src("voice/CUT.ogg"), "OggS\x00\x02 not really");
  writeText(g.src("music/M01.wady"), "WADY\x00\x01\x00\x00 cut short");
  g.build(true);
  RunResult r = g.play(40);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("SE: NONE"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CV: CUT"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("../ESCAPE: name refused"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("vt_bgm.vlt: music entry shorter"), std::string::npos) << r.out;
  EXPECT_GT(g.mix.ratio(10, 0), 0.9);  // the good effect still plays
}
