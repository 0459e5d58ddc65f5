// One walk over the fields of each engine record, shared by the state dump, saving and
// loading, so no second list of what the state is can drift from the first.
//
// A visitor is called as v(name, field) for every field in a fixed order; the field is an
// int, double or std::string reference, so one walk reads (dump, save) and writes (load).
#pragma once

#include "core/state.h"

namespace velt::core {

// The play state (wiped by the play-state reset where its owners say so).
template <class V>
void walkPlay(V& v, Play& p) {
  v("gameMode", p.gameMode);
  v("sysScreen", p.sysScreen);
  v("waitMode", p.waitMode);
  v("effectWait", p.effectWait);
  v("confirmActive", p.confirmActive);
  v("skipOn", p.skipOn);
  v("autoUnit", p.autoUnit);
  v("typingState", p.typingState);
  v("sleepMs", p.sleepMs);
}

// What the process shows of itself: frame clock, display mode, the quit request.
template <class V>
void walkProcess(V& v, Process& p) {
  v("frameCount", p.frameCount);
  v("lagFrames", p.lagFrames);
  v("screenMode", p.screenMode);
  v("windowScale", p.windowScale);
  v("quitRequested", p.quitRequested);
}

}  // namespace velt::core
