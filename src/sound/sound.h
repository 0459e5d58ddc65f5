// Sound channels: voice, effects, looped effects, music, background voice, system sounds,
// and the music stream.
//
// Until the mixer is built every operation is silent.
#pragma once

#include <string>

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

// Menus, choices and system screens: "SSE%02d" (3 a choice decided, 4 pointing at an item).
void playSystemSound(int n);

// Registers the interpreter's handlers of the sound commands.
void registerCommands();

}  // namespace velt::sound
