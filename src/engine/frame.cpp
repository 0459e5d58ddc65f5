// The frame loop, one frame's work in its fixed order, and the script-running state machine.
#include "engine/frame.h"

#include "engine/calls.h"
#include "engine/state.h"
#include "kit/kit.h"
#include "script/variables.h"

namespace velt::engine {

using script::S;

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

void frameStep() {
  if (!inputDispatch()) {
    calls::soundUpdate();
    if (play.sleepMs != 0) {
      play.sleepMs -= 16;
      play.sleepMs -= 16 * process.lagFrames;
      if (play.sleepMs < 0) play.sleepMs = 0;
    } else if (play.effectWait == 0 && play.confirmActive == 0) {
      if (play.sysScreen == 0 && play.prevSysScreen != 0) calls::refreshQuickButtons();
      play.prevSysScreen = play.sysScreen;
      switch (play.sysScreen) {
        case kScreenWindowHidden:
        case kScreenScrollBack:
        case kScreenSaveLoad: break;
        case kScreenBacklog: calls::backlogUpdate(); break;
        case kScreenConfig: calls::configUpdate(); break;
        case kScreenTitleUnit: calls::titleUnitUpdate(); break;
        default:
          switch (play.gameMode) {
            case kModeScript:
              runScriptState();
              calls::mangaUpdate();
              break;
            case kModeChoice: calls::mangaUpdate(); break;
            case kModeTitle: calls::titleUpdate(); break;
            case kModeViewer: calls::viewerUpdate(); break;
            case kModeStepped:
              if (play.waitMode == 0)
                calls::interpreterStep();
              else if (play.waitMode == 1 && play.skipOn)
                play.waitMode = 0;
              break;
            case kModeRoll:
              if (calls::rollRunsScript()) calls::interpreterStep();
              calls::rollUpdate();
              break;
            default: break;
          }
      }
    }
  }
  calls::composeFrame();
}

void runScriptState() {
  if (play.skipOn) {
    if (play.waitMode == 1) {
      calls::clearMessageWindow();
      play.waitMode = 0;
    } else if (play.waitMode == 2) {
      play.waitMode = 0;
    }
  }
  switch (play.waitMode) {
    case 0:
      for (;;) {
        int r = calls::interpreterStep();
        if (play.stepGrant != 0) {
          --play.stepGrant;
          play.stepStop = 0;
          continue;
        }
        if (S(29) != 0) {
          --S(29);
          play.stepStop = 0;
          continue;
        }
        if (play.stepStop != 0) {
          play.stepStop = 0;
          play.stepGrant = 0;
          break;
        }
        if (play.effectWait != 0) break;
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
        if (play.autoCountdown == 0 && calls::voicePlaying()) play.autoCountdown = 1;
        if (play.autoCountdown == 0) {
          if (play.waitMode == 1) calls::clearMessageWindow();
          play.waitMode = 0;
        }
      }
      break;
    case 3:
      if (!calls::voicePlaying()) play.waitMode = 0;
      break;
    case 4:
      if (!calls::effectPlaying()) play.waitMode = 0;
      break;
    case 5:
      if (!calls::voicePlaying() && !calls::effectPlaying()) play.waitMode = 0;
      break;
    default: break;
  }
}

int nestedFrame() {
  process.frameStartMs = kit::clockMs();
  inputDispatch();
  calls::soundUpdate();
  calls::composeFrame();
  measureFrame();
  kit::present();
  return process.lagFrames;
}

int nestedFrameLight() {
  calls::soundUpdate();
  measureFrame();
  kit::present();
  return process.lagFrames;
}

}  // namespace velt::engine
