// Channel rules checked in one process: name filters and prefixes, the multi slots, the
// background voice under a voice, slot numbers past the last, mutes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/state.h"
#include "core/variables.h"
#include "kit/kit.h"
#include "kit/kit_local.h"
#include "resources/resources.h"
#include "sound/sound_local.h"
#include "support/test_support.h"

using namespace velt;
using namespace velt::sound;
using namespace velt::test;

namespace {

class ChannelRules : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::Options o;
    o.headless = true;
    o.configDir = dir.path();
    kit::configure(o);
    core::resetAllBanks();
    core::resetEngineState();
    resources::resetArchives();
    ASSERT_TRUE(sound::init());
    for (int i = 0; i < 5; ++i) core::G(90 + i) = 255;
    core::S(16) = 60;
    resources::archives.effectFolders[0] = dir.path() + "/se/";
    resources::archives.voiceFolders[0] = dir.path() + "/cv/";
  }
  void TearDown() override { sound::shutdown(); }

  void sound(const std::string& folder, const std::string& name, double seconds = 1.0) {
    std::filesystem::create_directories(dir.file(folder));
    const size_t frames = size_t(seconds * 44100);
    std::vector<int16_t> s(frames, 8000);
    auto bytes = kit::encodeWav(s.data(), frames, 1, 44100);
    ASSERT_TRUE(kit::writeFile(dir.file(folder + "/" + name + ".ogg"), bytes.data(), bytes.size()));
  }

  ScratchDir dir{"channel-rules"};
};

}  // namespace

TEST_F(ChannelRules, FilterNamesMatchPastTheFirstCharacterForMutesButAnywhereForVolume) {
  channels.voiceFilterNames[3] = "KAN";
  core::G(10 + 3) = 128;
  core::G(45) = 1 << 3;
  EXPECT_TRUE(isVoiceNameMuted("V_KAN_001"));
  EXPECT_FALSE(isVoiceNameMuted("KAN_001"));
  EXPECT_EQ(voiceFilterVolume("V_KAN_001"), 128);
  EXPECT_EQ(voiceFilterVolume("KAN_001"), 128);
  EXPECT_EQ(voiceFilterVolume("MIR_001"), 256);
  // Prefixes count anywhere; an empty one never matches.
  channels.voicePrefixes[2] = "MIR";
  core::G(70) = (1 << 2) | (1 << 5);
  EXPECT_TRUE(isVoiceNameMuted("MIR_001"));
  EXPECT_FALSE(isVoiceNameMuted("ABC_001"));
  // A muted voice does not start; the filter volume scales one that does.
  sound("cv", "V_KAN_001");
  sound("cv", "KAN_001");
  playVoice("V_KAN_001");
  EXPECT_FALSE(isVoicePlaying());
  playVoice("KAN_001");
  EXPECT_TRUE(isVoicePlaying());
  EXPECT_EQ(kit::soundVolume(channels.voiceHandle), (255 * 128 / 256) * 255 / 256);
  // The refresh keeps the filter volume.
  refreshVolumes();
  EXPECT_EQ(kit::soundVolume(channels.voiceHandle), (255 * 128 / 256) * 255 / 256);
}

TEST_F(ChannelRules, TheNinthMultiSoundReplacesSlotZero) {
  for (int i = 0; i < 9; ++i) sound("se", "M" + std::to_string(i), 5.0);
  for (int i = 0; i < 9; ++i) playMulti("m" + std::to_string(i));
  EXPECT_EQ(channels.multiSlots[0].name, "M8");
  for (int i = 1; i < 8; ++i) EXPECT_EQ(channels.multiSlots[size_t(i)].name, "M" + std::to_string(i));
  EXPECT_EQ(kit::soundCount(), 8);
  playMulti("off");
  EXPECT_EQ(kit::soundCount(), 0);
}

TEST_F(ChannelRules, BackgroundVoiceIsSilentWhileAVoicePlays) {
  sound("cv", "BG", 5.0);
  sound("cv", "V", 0.1);
  playBackgroundVoice("BG");
  const int bg = channels.backgroundVoiceHandle;
  ASSERT_GE(bg, 0);
  EXPECT_EQ(kit::soundVolume(bg), 254);
  playVoice("V");
  EXPECT_EQ(kit::soundVolume(bg), 0);
  soundFrameUpdate();
  EXPECT_EQ(kit::soundVolume(bg), 0);
  kit::mixUntil(200);  // the voice ends
  soundFrameUpdate();
  EXPECT_EQ(kit::soundVolume(bg), 254);
}

TEST_F(ChannelRules, SlotsPastTheLastAreIgnoredAndShortFadesSilenceAtOnce) {
  sound("se", "RAIN", 5.0);
  playLoopEffect("RAIN", 8);
  fadeInLoopEffect("RAIN", 0, 200);
  EXPECT_EQ(kit::soundCount(), 0);
  playLoopEffect("RAIN", 3);
  EXPECT_EQ(channels.loopSlots[3].name, "RAIN");
  // A time shorter than one frame's divisor: silent now, the handle kept until reused.
  fadeOutLoopEffect(3, 30);
  EXPECT_EQ(channels.loopSlots[3].gain, 0);
  EXPECT_GE(channels.loopSlots[3].handle, 0);
  soundFrameUpdate();
  EXPECT_EQ(kit::soundVolume(channels.loopSlots[3].handle), 0);
  // An empty name stops the slot.
  playLoopEffect("", 3);
  EXPECT_EQ(channels.loopSlots[3].handle, -1);
}

TEST_F(ChannelRules, MutesFollowTheirModel) {
  sound("se", "HIT");
  sound("cv", "V");
  core::G(97) = 1;  // effects muted
  playEffect("HIT");
  EXPECT_FALSE(isEffectPlaying());
  core::G(97) = 0;
  core::G(93) = 0;  // effect volume 0 stops it in both models
  playEffect("HIT");
  EXPECT_FALSE(isEffectPlaying());
  core::G(93) = 255;
  core::G(92) = 0;  // voice volume 0 stops a voice only in the ten-slider model
  playVoice("V");
  EXPECT_TRUE(isVoicePlaying());
  channels.volumeSetMode = 1;
  for (int i = 0; i < 10; ++i) core::G(71 + i) = 255;
  core::G(71 + 2) = 0;
  stopVoice();
  playVoice("V");
  EXPECT_FALSE(isVoicePlaying());
  core::G(71 + 2) = 255;
  core::G(81) = 1 << 0;  // the master slider's mute bit
  playEffect("HIT");
  EXPECT_FALSE(isEffectPlaying());
  // Multi sounds ignore every mute.
  playMulti("HIT");
  EXPECT_GE(channels.multiSlots[0].handle, 0);
}

TEST_F(ChannelRules, LosingFocusSilencesAndComingBackRampsTheMaster) {
  sound("se", "RAIN", 5.0);
  playLoopEffect("RAIN", 1);
  const int h = channels.loopSlots[1].handle;
  core::G(57) = 0;
  kit::input.active = false;  // as a headless "inactive" line sets it
  soundFrameUpdate();
  EXPECT_EQ(kit::soundVolume(h), 0);
  const int64_t before = kit::clockMs();
  kit::input.active = true;
  soundFrameUpdate();
  EXPECT_EQ(kit::clockMs() - before, 255);  // one millisecond per master step
  EXPECT_EQ(kit::soundVolume(h), 254);
}
