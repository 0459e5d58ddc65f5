// The frame loop, one frame's work in its fixed order, and the script-running state machine.
#include "engine/frame.h"

#include "core/screen.h"
#include "engine/life.h"
#include "graphics/graphics.h"
#include "marks/marks.h"
#include "sound/sound.h"
#include "text/text.h"
#include "viewer/viewer.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "kit/desktop.h"
#include "kit/kit.h"
#include "core/variables.h"

namespace velt::engine {

using namespace velt::core;

using core::S;

void measureFrame() {
  kit::frameWorkDone();
  int64_t elapsed = kit::clockMs() - process.frameStartMs;
  if (elapsed < 16) {
    process.lagFrames = 0;
  } else {
    process.lagFrames = static_cast<int>(elapsed / 16);
    // A frame that long was a stall, not a slow frame: do not jump timers ahead for it.
    if (process.lagFrames > 8) process.lagFrames = 0;
  }
}

void frameLoop() {
  while (!process.quitRequested) {
    process.frameStartMs = kit::clockMs();
    frameStep();
    if (kit::processMessages() == -1) break;
    measureFrame();
    kit::present();
    ++process.frameCount;
  }
}

namespace {

// Story play goes on under a running effect when the interpreter agrees: its wait policy
// (S12) decides, not the frame loop. Screens and other modes still wait for the effect.
bool storyRuns() { return play.sysScreen == kScreenNone && play.gameMode == kModeScript; }

}  // namespace

void frameStep() {
  const bool consumed = inputDispatch();
  // What the input asked for (a dropped script) happens here, never in a nested frame.
  serviceRequests();
  if (!consumed) {
    sound::update();
    if (play.sleepMs != 0) {
      play.sleepMs -= 16;
      play.sleepMs -= 16 * process.lagFrames;
      if (play.sleepMs < 0) play.sleepMs = 0;
    } else if (play.confirmActive == 0 && (play.effectWait == 0 || storyRuns())) {
      if (play.sysScreen == 0 && play.prevSysScreen != 0) text::refreshQuickButtons();
      play.prevSysScreen = play.sysScreen;
      switch (play.sysScreen) {
        case kScreenWindowHidden:
        case kScreenScrollBack:
        case kScreenSaveLoad: break;
        case kScreenBacklog:
        case kScreenConfig:
        case kScreenTitleUnit: systemScreen(play.sysScreen).update(); break;
        default:
          switch (play.gameMode) {
            case kModeScript:
              runScriptState();
              marks::update();
              break;
            case kModeChoice: marks::update(); break;
            case kModeTitle:
            case kModeViewer: modeScreen(play.gameMode).update(); break;
            case kModeStepped:
              if (play.waitMode == 0)
                interpreterStep();
              else if (play.waitMode == 1 && play.skipOn)
                play.waitMode = 0;
              break;
            case kModeRoll:
              if (marks::rollRunsScript()) interpreterStep();
              marks::rollUpdate();
              break;
            default: break;
          }
      }
    }
  }
  // The screens name what can be clicked as they draw it (gamepad navigation).
  kit::clearClickTargets();
  graphics::composeFrame();
}

void runScriptState() {
  if (play.skipOn) {
    if (play.waitMode == 1) {
      text::clearMessageWindow();
      play.waitMode = 0;
    } else if (play.waitMode == 2) {
      play.waitMode = 0;
    }
  }
  switch (play.waitMode) {
    case 0:
      for (;;) {
        int r = interpreterStep();
        if (play.stepGrant != 0) {
          --play.stepGrant;
          play.stepStop = 0;
          continue;
        }
        if (S(kRecordsWithoutStop) != 0) {
          --S(kRecordsWithoutStop);
          play.stepStop = 0;
          continue;
        }
        if (play.stepStop != 0) {
          play.stepStop = 0;
          play.stepGrant = 0;
          break;
        }
        if (r == 1) break;
        if (r != 0) continue;
        // The script gets at most 12 ms of a frame, so long runs of quick records are
        // spread over frames instead of stalling the display.
        if (kit::clockMs() > process.frameStartMs + 12) break;
      }
      break;
    case 1:
    case 2:
      if (play.typingState == 0 && play.autoUnit != 0 && play.autoCountdown != 0) {
        --play.autoCountdown;
        // Auto mode waits for the voice to end.
        if (play.autoCountdown == 0 && sound::voicePlaying()) play.autoCountdown = 1;
        if (play.autoCountdown == 0) {
          if (play.waitMode == 1) text::clearMessageWindow();
          play.waitMode = 0;
        }
      }
      break;
    case 3:
      if (!sound::voicePlaying()) play.waitMode = 0;
      break;
    case 4:
      if (!sound::effectPlaying()) play.waitMode = 0;
      break;
    case 5:
      if (!sound::voicePlaying() && !sound::effectPlaying()) play.waitMode = 0;
      break;
    default: break;
  }
}

int nestedFrame() {
  process.frameStartMs = kit::clockMs();
  inputDispatch();
  sound::update();
  kit::clearClickTargets();
  graphics::composeFrame();
  measureFrame();
  kit::present();
  return process.lagFrames;
}

int nestedFrameLight() {
  sound::update();
  measureFrame();
  kit::present();
  return process.lagFrames;
}

}  // namespace velt::engine
