// The sound channels' operations while the mixer is not built: the game runs silent.
#include "sound/sound.h"

namespace velt::sound {

bool init() { return false; }
void shutdown() {}
void reset() {}
void update() {}
void playVoice(const std::string&) {}
void playEffect(const std::string&) {}
void playLoopedEffect(const std::string&, int) {}
void stopLoopedEffects(int) {}
void fadeOutEffectChannel() {}
void playMusic(int) {}
void fadeOutMusic(int) {}
void playMulti(const std::string&) {}
void loopedFadeOut(int, int) {}
void loopedFadeIn(const std::string&, int, int) {}
void loopedCrossFade(const std::string&, int) {}
void playBackgroundVoice(const std::string&) {}
void stopVoice() {}
void stopEffectChannel() {}
void stopAll() {}
bool voicePlaying() { return false; }
bool effectPlaying() { return false; }
void replayVoice() {}
void resumePanicSound() {}
void playSystemSound(int) {}

}  // namespace velt::sound
