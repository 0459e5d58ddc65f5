// Sound channels: voice, effects, looped effects, music, background voice, system sounds,
// and the music stream.
//
// Everything plays through the kit's mixer; archive music is decoded here and streamed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt::sound {

bool init();  // -> false when there is no sound device (the game runs silent)
void shutdown();
void reset();   // a fresh engine life
void update();  // once a frame: fades, the music stream, ducking

void playVoice(const std::string& name);
void playEffect(const std::string& name);
void playLoopedEffect(const std::string& name, int n);
void stopLoopedEffects(int n);
void fadeOutEffectChannel();
void playMusic(int track);
void fadeOutMusic(int time);
void playMulti(const std::string& name);
void loopedFadeOut(int time, int n);
void loopedFadeIn(const std::string& name, int time, int n);
void loopedCrossFade(const std::string& name, int time);
void playBackgroundVoice(const std::string& name);
void stopVoice();
void stopEffectChannel();
void stopAll();
bool voicePlaying();
bool effectPlaying();
void replayVoice();        // the R key and the voice button
void resumePanicSound();   // after the panic picture

// Menus, choices and system screens: "SSE%02d" (1 yes/button, 2 cancel, 3 close keeping
// changes, 4 pointing at a button, 5 opening a screen, 6 closing one, 9 a window button).
void playSystemSound(int n);
void refreshVolumes();      // after a settings change
void applyMuteChange();     // after a mute setting changed
void pauseMusicAndLoops();  // around full-screen modes (viewer)
void resumeMusicAndLoops();
int movieVolume();          // on the kit's 0..10000 movie scale

// Values of the layout file "_system": which slider of the ten-slider model drives each
// volume class (master, music, voice, effect, loop effect, system, background voice), the
// sliders' defaults, and the voice filter names (FLT00..FLT31; "" = no filter).
void setVolumeSetMap(int volumeClass, int slider);
void setVolumeSetDefault(int slider, int value);
void setVoiceFilterName(int filter, const std::string& name);

// The channel names a game save keeps, and the restart after a load: the music is started
// again from `currentMusic`, the looped effect and the background voice from their names.
struct SavedNames {
  std::string loopEffect, backgroundVoice, lastVoice;
};
SavedNames savedNames();
void restoreAfterLoad(const SavedNames& names, int currentMusic);

// What the headless dump shows: the names of the channels that play ("" when silent), the
// music track, whether music sounds, and where the music stream reads (bytes into its data).
struct DumpState {
  std::string voice, effect;
  int music = 0;
  int musicPlaying = 0;
  std::vector<std::string> loops;
  int64_t streamPos = 0;
};
DumpState dumpState();

// Registers the interpreter's handlers of the sound commands.
void registerCommands();

}  // namespace velt::sound
