// Internals of the sound subsystem: the channel records, the volume model, file lookup.
#pragma once

#include <array>
#include <string>

#include "sound/sound.h"

namespace velt::sound {

enum VolumeClass {
  kClassMaster = 0, kClassMusic = 1, kClassVoice = 2, kClassEffect = 3, kClassLoopEffect = 4,
  kClassSystem = 5, kClassBackgroundVoice = 6,
};

// What a channel start checks for its mute (the rows of the mute table).
enum MuteKind {
  kMuteVoice, kMuteBackgroundVoice, kMuteKitMusic, kMuteArchiveMusic, kMuteEffect, kMuteSystem,
  kMuteLoop, kMuteCrossFade,
};

constexpr int kLoopSlots = 8;
constexpr int kMultiSlots = 8;
constexpr int kSystemRing = 4;
constexpr int kVoiceFilters = 32;
constexpr int kVoicePrefixCount = 16;
constexpr int kLoopPoints = 32;
constexpr int kFullGain = 0x10000;

struct LoopSlot {
  int handle = -1;
  int gain = 0;  // 16.16
  int step = 0;  // added each frame; 0 = no fade
  std::string name;
};

struct MultiSlot {
  int handle = -1;
  std::string name;  // upper case
};

// The channels and the fixed sound configuration. Wiped by resetSound (a new engine life);
// the configuration part is filled by initSound and by the layout file's reader.
struct Channels {
  int voiceHandle = -1;
  int voiceFactor = 256;  // the filter volume of the playing voice's name
  std::string voiceName;
  int effectHandle = -1;
  std::string effectName;
  std::array<LoopSlot, kLoopSlots> loopSlots;
  int crossFadeSlot = 0;
  int musicHandle = -1;
  int musicFadeLevel = 0;  // 0..3000
  int musicFadeSpeed = 0;
  int backgroundVoiceHandle = -1;
  int backgroundVoiceFactor = 256;
  std::array<int, kSystemRing> systemSoundRing{-1, -1, -1, -1};
  int systemSoundNext = 0;
  std::array<MultiSlot, kMultiSlots> multiSlots;
  int soundActive = 1;
  int masterOverride = -1;  // the master volume while the focus ramp runs; -1 none
  // Kept in save data and used to restart sound after a load or a pause.
  std::string loopEffectName;
  std::string backgroundVoiceName;
  std::string lastVoiceName;

  // Fixed after start-up: from the game description...
  int volumeSetMode = 0;  // 0 five sliders, 1 ten sliders
  int fifthSliderIsSystem = 0;
  std::array<int, 5> defaultVolumes{};
  std::array<int, kVoiceFilters> defaultVoiceVolumes{};
  std::array<std::string, kVoicePrefixCount> voicePrefixes;
  std::array<int, kLoopPoints> musicLoopPointsMs{};
  // ...and from the layout file.
  std::array<int, 7> volumeSetMap{0, 1, 2, 3, 4, 5, 6};
  std::array<int, 10> volumeSetDefaults{255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  std::array<std::string, kVoiceFilters> voiceFilterNames;
};
extern Channels channels;

int classVolume(int c);
int scaled(int v);
bool audible();
bool isMuted(int kind);
bool isVoiceNameMuted(const std::string& name);
int voiceFilterVolume(const std::string& name);
int findVoice(const std::string& name);
int findEffect(const std::string& name);
void fadeOutHandle(int handle, int v);
// A name from a script or a save: refused (with a report naming the command) when it holds
// a path separator or "..".
bool nameAllowed(const std::string& command, const std::string& name);

}  // namespace velt::sound

namespace velt::sound {

// ---- The channel operations behind the public ones of sound.h. ----
bool initSound();   // -> the sound device is there
void resetSound();  // every channel empty, the stream stopped (a new engine life; tests)
void stopEffect();
void playLoopEffect(const std::string& name, int slot);
void stopLoopEffects(int slot);
void fadeOutEffect();
void fadeOutLoopEffect(int slot, int time);
void fadeInLoopEffect(const std::string& name, int time, int slot);
void crossFadeLoopEffect(const std::string& name, int time);
bool isVoicePlaying();
bool isEffectPlaying();
void soundFrameUpdate();

}  // namespace velt::sound
