// The sound subsystem's public operations, passed to the channels and the music stream.
#include "sound/sound.h"

#include "core/variables.h"
#include "kit/kit.h"
#include "script/interpreter.h"
#include "sound/sound_local.h"
#include "sound/stream.h"

namespace velt::sound {

bool init() { return initSound(); }
void shutdown() {
  resetSound();
  kit::soundShutdown();
}
void reset() { resetSound(); }
void update() { soundFrameUpdate(); }
void playLoopedEffect(const std::string& name, int n) { playLoopEffect(name, n); }
void stopLoopedEffects(int n) { stopLoopEffects(n); }
void fadeOutEffectChannel() { fadeOutEffect(); }
// The two arguments swap places here, because fadeOutLoopEffect takes the slot first and the time
// second.
void loopedFadeOut(int time, int n) { fadeOutLoopEffect(n, time); }
void loopedFadeIn(const std::string& name, int time, int n) { fadeInLoopEffect(name, time, n); }
void loopedCrossFade(const std::string& name, int time) { crossFadeLoopEffect(name, time); }
void stopEffectChannel() { stopEffect(); }
bool voicePlaying() { return isVoicePlaying(); }
bool effectPlaying() { return isEffectPlaying(); }

// The same empty background-voice name, music track 0 and loop slot 0 are also used by
// restoreAfterLoad to clear those channels.
void stopAll() {
  stopVoice();
  stopEffect();
  playBackgroundVoice("");
  playMusic(0);
  stopLoopEffects(0);
}

void replayVoice() {
  // The name the interpreter keeps for replay wins. opVoice sets it only while S(kPlayContext) is
  // nonzero, so otherwise the last voice played is repeated. If both names are empty, nothing
  // plays.
  const std::string& name = script::interp.replayVoice.empty() ? channels.lastVoiceName : script::interp.replayVoice;
  if (!name.empty()) playVoice(name);
}

void resumePanicSound() {
  resumeMusicAndLoops();
  refreshVolumes();
}

// Classes 0..6 match the seven entries of volumeSetMap. An out-of-range class or filter in this
// and the next two setters is ignored without a report.
void setVolumeSetMap(int volumeClass, int slider) {
  if (volumeClass >= 0 && volumeClass < 7) channels.volumeSetMap[size_t(volumeClass)] = slider;
}
void setVolumeSetDefault(int slider, int value) {
  if (slider >= 0 && slider < 10) channels.volumeSetDefaults[size_t(slider)] = value;
}
void setVoiceFilterName(int filter, const std::string& name) {
  if (filter >= 0 && filter < kVoiceFilters) channels.voiceFilterNames[size_t(filter)] = name;
}

// The values are listed in the field order of SavedNames: loop effect, background voice, last
// voice.
SavedNames savedNames() { return {channels.loopEffectName, channels.backgroundVoiceName, channels.lastVoiceName}; }

void restoreAfterLoad(const SavedNames& names, int currentMusic) {
  channels.lastVoiceName = names.lastVoice;
  channels.backgroundVoiceName = names.backgroundVoice;
  // Track 0 goes first, then the saved track, so the music starts again from currentMusic.
  playMusic(0);
  playMusic(currentMusic);
  // A save taken with no looped effect stops slot 0 instead of starting an unnamed loop.
  if (names.loopEffect.empty())
    stopLoopEffects(0);
  else
    playLoopEffect(names.loopEffect, 0);
  playBackgroundVoice(names.backgroundVoice);
}

DumpState dumpState() {
  DumpState d;
  if (isVoicePlaying()) d.voice = channels.voiceName;
  if (isEffectPlaying()) d.effect = channels.effectName;
  d.music = core::S(808);
  // Music counts as sounding if the archive stream voice or the kit's music handle plays. A
  // negative handle is ruled out before the kit is asked.
  const bool streamSounds = stream.streamActive && stream.voice >= 0 && kit::soundPlaying(stream.voice);
  const bool kitSounds = channels.musicHandle >= 0 && kit::soundPlaying(channels.musicHandle);
  d.musicPlaying = streamSounds || kitSounds ? 1 : 0;
  for (const LoopSlot& s : channels.loopSlots)
    d.loops.push_back(s.handle >= 0 && kit::soundPlaying(s.handle) ? s.name : "");
  d.streamPos = streamDataPos();
  return d;
}

}  // namespace velt::sound
