// The interpreter's handlers of the voice, effect, music and background-voice commands.
#include <string>

#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "kit/encoding.h"
#include "script/interpreter.h"
#include "sound/sound.h"
#include "sound/sound_local.h"

namespace velt::sound {

using namespace velt::core;
using script::kEndOrdinary;
using script::kEndYield;
using script::Record;
using script::StepEnd;

namespace {

// While script::skipping() is true, the voice is not played, but its name is still recorded.
// Replay, the interpreter and a save then see the voice the script reached.
StepEnd opVoice(Record& r, int&) {
  std::string name = r.readStr();
  if (!r.ok) return kEndOrdinary;
  if (!script::skipping()) playVoice(name);
  channels.lastVoiceName = name;
  script::interp.voice = name;
  if (S(kPlayContext) != 0) script::interp.replayVoice = name;
  return kEndOrdinary;
}

StepEnd opEffect(Record& r, int&) {
  std::string name = r.readStr();
  if (r.ok) playEffect(name);
  return kEndOrdinary;
}

StepEnd opLoopedEffect(Record& r, int&) {
  std::string name = r.readStr();
  const int n = r.u8();
  // The name "0" means no loop; playLoopedEffect receives an empty name for that slot.
  if (name == "0") name.clear();
  // r.ok is tested once, after both fields are read, so a short record starts nothing.
  if (r.ok) playLoopedEffect(name, n);
  return kEndOrdinary;
}

StepEnd opEffectOff(Record& r, int&) {
  // The slot byte is used without checking r.ok. The one-shot effect channel is faded out as well.
  stopLoopedEffects(r.u8());
  fadeOutEffectChannel();
  return kEndOrdinary;
}

StepEnd opMusic(Record& r, int&) {
  const int n = r.i16();
  if (!r.ok) return kEndOrdinary;
  // A negative value is a fade time. For example, -500 calls fadeOutMusic(500), and 0 or more
  // plays that track.
  if (n < 0)
    fadeOutMusic(-n);
  else
    playMusic(n);
  return kEndOrdinary;
}

// 1 waits for the voice (waitMode 3), 2 for the effect (4), and any other value for either (5).
// When nothing plays, waitMode stays unchanged, but the step still yields unless skipping.
StepEnd opUntil(Record& r, int&) {
  const int which = r.u8();
  if (script::skipping()) return kEndOrdinary;
  if (which == 1) {
    if (voicePlaying()) play.waitMode = 3;
  } else if (which == 2) {
    if (effectPlaying()) play.waitMode = 4;
  } else if (voicePlaying() || effectPlaying()) {
    play.waitMode = 5;
  }
  return kEndYield;
}

StepEnd opMulti(Record& r, int&) {
  std::string name = r.readStr();
  if (r.ok) playMulti(name);
  return kEndOrdinary;
}

StepEnd opLoopedFadeOut(Record& r, int&) {
  const int time = r.i16();
  const int n = r.u8();
  if (r.ok) loopedFadeOut(time, n);
  return kEndOrdinary;
}

StepEnd opLoopedFadeIn(Record& r, int&) {
  std::string name = r.readStr();
  const int time = r.i16();
  const int n = r.u8();
  if (r.ok) loopedFadeIn(name, time, n);
  return kEndOrdinary;
}

StepEnd opLoopedCrossFade(Record& r, int&) {
  std::string name = r.readStr();
  const int time = r.i16();
  if (r.ok) loopedCrossFade(name, time);
  return kEndOrdinary;
}

StepEnd opBackgroundVoice(Record& r, int&) {
  std::string name = r.readStr();
  if (!r.ok) return kEndOrdinary;
  // "off" in any letter case becomes an empty name. The empty name is stored in both places and
  // passed to playBackgroundVoice as the way to stop.
  if (kit::upperCp932(name) == "OFF") name.clear();
  script::interp.bgVoice = name;
  channels.backgroundVoiceName = name;
  playBackgroundVoice(name);
  return kEndOrdinary;
}

}  // namespace

// These are the script command numbers each handler answers. Number 24 and the gaps are not
// handled here.
void registerCommands() {
  script::setCommandHandler(20, opVoice);
  script::setCommandHandler(21, opEffect);
  script::setCommandHandler(22, opLoopedEffect);
  script::setCommandHandler(23, opEffectOff);
  script::setCommandHandler(25, opMusic);
  script::setCommandHandler(39, opUntil);
  script::setCommandHandler(90, opMulti);
  script::setCommandHandler(97, opLoopedFadeOut);
  script::setCommandHandler(100, opLoopedFadeIn);
  script::setCommandHandler(101, opLoopedCrossFade);
  script::setCommandHandler(106, opBackgroundVoice);
}

}  // namespace velt::sound
