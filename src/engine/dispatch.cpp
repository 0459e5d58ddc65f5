// Input dispatch (mouse, wheel, keyboard, window menu, dropped files), its handlers, the
// window menu, the play-state reset and the basic screen-mode switch.
#include <cmath>
#include <filesystem>
#include <string>

#include "choices/choices.h"
#include "script/interpreter.h"
#include "core/screen.h"
#include "engine/life.h"
#include "graphics/graphics.h"
#include "marks/marks.h"
#include "sound/sound.h"
#include "system/system.h"
#include "text/text.h"
#include "viewer/viewer.h"
#include "engine/frame.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "kit/desktop.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "core/variables.h"

namespace velt::engine {

using namespace velt::core;

using core::S;

// Turns each frame's window events into engine actions. inputDispatch handles, in this order,
// dropped files, the full-screen toggle, the window menu, resizing, pointer motion, button edges,
// the wheel and key edges, and it stops at the first handler that reports the input as consumed.
// The press, wheel and key handlers try the confirm box, movies and effects and the open system
// screen first, then the game mode's screen, and last the click waits. All of them share the play,
// input and process state and the S bank. The last functions rebuild the window menu, reset play
// and switch screen modes.
std::string menuLabel(const char* utf8) { return kit::toCp932(utf8); }

namespace {

// The labels are converted to CP932 once, on first use, and indexed by the enum below, so the enum
// order must follow the array order.
const std::string& label(int which) {
  static const std::string kLabels[] = {
      menuLabel("終了"),         menuLabel("セーブ"),     menuLabel("ロード"),   menuLabel("設定"),
      menuLabel("タイトルへ戻る"), menuLabel("ゲーム終了"), menuLabel("回想終了"), menuLabel("標準サイズ"),
      menuLabel("最大化")};
  return kLabels[which];
}
enum { kQuit, kSave, kLoad, kSettings, kToTitle, kQuitGame, kEndRecollection, kStdSize, kMaximise };

bool moviePlaying() { return graphics::composer.movieState >= 1 && graphics::composer.movieState <= 3; }

// Index 0 gates W, 1 gates S and L, 2 gates A, 3 gates R, 4 gates the arrow keys and 5 the page
// keys, as keyPress uses them.
bool keyDisabled(int k) { return settings.keyDisable[static_cast<size_t>(k)] != 0; }

bool outsideGameScreen() { return input.mouseX >= process.screenWidth || input.mouseY >= process.screenHeight; }

// A left click's effect on the click waits, shared by the press handler and the wheel.
void advanceClickWait() {
  // In wait mode 1 a click first finishes the typing, and only a later click clears the window and
  // ends the wait. Mode 2 ends at once, and other modes are left alone.
  if (play.waitMode == 1) {
    if (play.typingState != 0) {
      text::finishTyping();
    } else {
      text::clearMessageWindow();
      play.waitMode = 0;
    }
  } else if (play.waitMode == 2) {
    play.waitMode = 0;
  }
}

// The dropped script replaces the running one between steps: the drop may come in the
// nested frame of an effect, under a record that is still running.
void openDroppedScript(const std::string& path) {
  // The stem drops the folder and extension, so a dropped file scene01.txt requests the script
  // SCENE01.
  std::string stem = std::filesystem::path(path).stem().string();
  request(kRequestDroppedScript, kit::upperCp932(kit::toCp932(stem)));
}

bool windowMenu() {
  if (kit::menuChosen(label(kSave))) {
    system::openSaveScreen(true);
    return true;
  }
  if (kit::menuChosen(label(kLoad))) {
    system::openSaveScreen(false);
    input.mouseButtons = 0;  // the release of the menu click is not a game click
    return true;
  }
  if (kit::menuChosen(label(kSettings))) {
    system::openConfigScreen();
    return true;
  }
  // Quit and quit-game both ask confirm action 2, end-recollection 8 and back-to-title 3. These
  // items respond only outside the idle mode.
  if (play.gameMode != kModeIdle) {
    if (kit::menuChosen(label(kQuit)) || kit::menuChosen(label(kQuitGame))) {
      system::showConfirm(2);
      return true;
    }
    if (kit::menuChosen(label(kEndRecollection))) {
      system::showConfirm(8);
      return true;
    }
    if (kit::menuChosen(label(kToTitle))) {
      system::showConfirm(3);
      return true;
    }
  }
  // Standard size removes its own item and returns to scale 1. Unlike the other items it does not
  // consume the input, so dispatch goes on in the same call.
  if (kit::menuChosen(label(kStdSize))) {
    kit::menuRemove(label(kStdSize));
    input.stdSizeItemShown = 0;
    process.windowScale = 1.0;
    kit::setWindowScale(1.0);
  }
  if (kit::menuChosen(label(kMaximise))) {
    switchScreenMode(2);
    return true;
  }
  return false;
}

void followWindowSize() {
  double mag = kit::windowScale();
  if (mag == process.windowScale) return;
  if (process.screenMode == 2) switchScreenMode(0);
  bool accept = true;
  // windowSizing 1 refuses every resize, and 2 refuses shrinking below scale 1. With 2, a drag to
  // 0.8 snaps back while one to 1.5 is kept.
  if (process.windowSizing == 1) accept = false;
  if (process.windowSizing == 2 && mag < 1.0) accept = false;
  if (!accept) {
    kit::setWindowScale(process.windowScale);  // resizing is refused: snap back
    return;
  }
  // stdSizeItemShown keeps the standard-size item from being added again on each further resize.
  if (mag != 1.0 && !input.stdSizeItemShown) {
    kit::menuAdd(label(kStdSize), "", label(kMaximise));
    input.stdSizeItemShown = 1;
  }
  process.windowScale = mag;
}

}  // namespace

bool inputDispatch() {
  // 1. A file dropped on the window runs the script of that name.
  std::vector<std::string> dropped = kit::takeDroppedFiles();
  // Only the last of several dropped files is opened, and no other input is read this frame.
  if (!dropped.empty()) {
    openDroppedScript(dropped.back());
    return true;
  }
  // 2. No input is read while the game is in the background.
  if (!kit::windowActive()) return false;
  // Alt+Enter and F11: full screen on or off, as the menu and config screen switch it.
  if (kit::takeFullScreenToggle()) {
    // Full screen (1) toggles against the plain window (0), so toggling from maximised (2) goes
    // full screen and toggling back lands in 0.
    switchScreenMode(process.screenMode == 1 ? 0 : 1);
    return true;
  }
  // 3. The window menu.
  if (process.screenMode == 0 && windowMenu()) return true;
  // 4. The user resizing the window.
  if (process.screenMode != 1) followWindowSize();
  // 5. Mouse position, in game pixels less the shake.
  int mx, my, sx, sy;
  kit::mousePosition(mx, my);
  sx = graphics::composer.shakeX;
  sy = graphics::composer.shakeY;
  mx -= sx;
  my -= sy;
  // The move handler runs on any change of position and also on every eighth frame (frames 0, 8,
  // 16 …) while the pointer is still.
  if (!input.mouseSeen || mx != input.mouseX || my != input.mouseY || process.frameCount % 8 == 0) {
    input.mouseSeen = true;
    input.mouseX = mx;
    input.mouseY = my;
    mouseMoveHandler();
  }
  // 6. Buttons.
  int prev = input.mouseButtons;
  input.mouseButtons = kit::mouseButtons();
  S(kMouseButtons) = input.mouseButtons;
  // With prev 1 and now 3, pressed is 2 and released is 0.
  int pressed = input.mouseButtons & ~prev;
  if (pressed && pressHandler(pressed)) return true;
  int released = prev & ~input.mouseButtons;
  if (released && releaseHandler(released)) return true;
  // 7. Wheel.
  input.wheelDelta = kit::takeWheel();
  if (input.wheelDelta != 0 && wheelHandler(input.wheelDelta)) return true;
  // 8. Keyboard, by scan code in ascending order.
  input.currentKeys ^= 1;
  uint8_t* now = input.keys[input.currentKeys];
  const uint8_t* before = input.keys[input.currentKeys ^ 1];
  kit::readKeyboard(now);
  input.shiftHeld = now[kit::kKeyShift] || now[kit::kKeyRShift];
  input.ctrlHeld = now[kit::kKeyCtrl] || now[kit::kKeyRCtrl];
  // Only keys whose state changed are handled, lowest scan code first. A consumed key ends the
  // dispatch, and since the snapshot already holds the later changes, they are not seen as changes
  // next frame either.
  for (int k = 0; k < 256; ++k) {
    if ((now[k] != 0) == (before[k] != 0)) continue;
    if (now[k] ? keyPress(k) : keyRelease(k)) return true;
  }
  return false;
}

bool pressHandler(int pressed) {
  // The system panel gets the first chance at a press in game modes 1..5 when it is enabled.
  if (play.gameMode >= 1 && play.gameMode <= 5 && system::systemPanelEnabled() && system::systemPanelPress(pressed))
    return true;
  if (input.mouseY < 0) return false;  // over the menu strip
  if (play.confirmActive) {
    system::confirmPress(pressed);
    return true;
  }
  // A press over a playing movie stops it unless S(kMovieNoStop) is 1, and it is not consumed.
  if (moviePlaying()) {
    if (S(kMovieNoStop) != 1) graphics::composer.movieState = 4;
    return false;
  }
  // Effect wait 1 ends only once the transition holds a captured picture. Wait 2 is cancelled
  // outright: the transition ends and its speed is zeroed.
  if (play.effectWait == 1) {
    if (graphics::transition.captured >= 0) {
      play.effectWait = 0;
      if (moviePlaying() && S(kMovieNoStop) != 1) graphics::composer.movieState = 4;
    }
    return false;
  }
  if (play.effectWait == 2) {
    S(kEffectCancelled) = 1;
    graphics::endTransition();
    S(kEffectSpeed) = 0;
    play.effectWait = 0;
    return true;
  }
  // A click cuts a sleep short unless the script forbids it.
  if (play.sleepMs != 0 && S(kEffectsInSkip) == 0) play.sleepMs = 0;
  // Only bit 1 of the press stops the voice, and only when keepVoiceOnAdvance is 0.
  if ((pressed & 1) && play.keepVoiceOnAdvance == 0) sound::stopVoice();
  // An open system screen takes the press and ends handling; only with no screen open does the
  // press reach the game mode.
  switch (play.sysScreen) {
    case kScreenNone: break;
    case kScreenWindowHidden:
      text::showMessageWindow(500);
      play.sysScreen = kScreenNone;
      return true;
    case kScreenBacklog: systemScreen(kScreenBacklog).press(pressed); return true;
    case kScreenScrollBack: systemScreen(kScreenScrollBack).press(pressed); return true;
    case kScreenConfig: systemScreen(kScreenConfig).press(pressed); return true;
    case kScreenSaveLoad: systemScreen(kScreenSaveLoad).press(pressed); return true;
    case kScreenTitleUnit: return true;
    case kScreenPanic:
      play.sysScreen = kScreenNone;
      sound::resumePanicSound();
      text::releasePanicPicture();
      return true;
    default: return true;
  }
  if (S(kClicksDisabled) != 0) return false;  // clicks disabled by the script
  switch (play.gameMode) {
    case kModeScript:
      if (outsideGameScreen()) return false;
      // In script mode a click first turns skip off, or else auto mode, each time consuming the
      // click. Only with both off do the quick buttons and the click waits see it.
      if (play.skipOn) {
        play.skipOn = 0;
        play.skipRequest = 0;
        S(kSkipMirror) = 0;
        text::refreshQuickButtons();
        return true;
      }
      if (play.autoUnit != 0) {
        play.autoUnit = 0;
        text::refreshQuickButtons();
        return true;
      }
      if (text::quickButtonPress(pressed)) return true;
      break;
    case kModeChoice:
      if (!text::quickButtonPress(pressed)) modeScreen(kModeChoice).press(pressed);
      return true;
    case kModeClickMap: modeScreen(kModeClickMap).press(pressed); return true;
    case kModeTitle:
    case kModeSpecial:
    case kModeIdle: return true;
    case kModeViewer: modeScreen(kModeViewer).press(pressed); return true;
    case kModeRoll: modeScreen(kModeRoll).press(pressed); return true;
    case kModeSelTree: modeScreen(kModeSelTree).press(pressed); return true;
    default: break;  // 0 and 6 go on to the click waits
  }
  // Only bit 1 advances the waits. Mode 0 shows the rest of the text, 1 goes through
  // advanceClickWait and 2..5 end the wait; other modes leave the press unconsumed.
  if (!(pressed & 1)) return false;
  switch (play.waitMode) {
    case 0: text::showWholeText(); return true;
    case 1: advanceClickWait(); return true;
    case 2:
    case 3:
    case 4:
    case 5: play.waitMode = 0; return true;
    default: return false;
  }
}

bool releaseHandler(int released) {
  int s = play.sysScreen;
  // Of the modes that receive releases, only the selection tree consumes them.
  if (s == kScreenBacklog || s == kScreenConfig || s == kScreenTitleUnit) {
    systemScreen(s).release(released);
    return true;
  }
  int m = play.gameMode;
  if (m == kModeScript || m == kModeTitle || m == kModeViewer || m == kModeSelTree) {
    modeScreen(m).release(released);
    return m == kModeSelTree;
  }
  return false;
}

void mouseMoveHandler() {
  if (play.confirmActive) {
    system::confirmMove();
    return;
  }
  // The system menu and the quick buttons follow the pointer in the story and under a choice menu.
  if ((play.gameMode == kModeScript || play.gameMode == kModeChoice) && system::systemPanelEnabled())
    system::systemPanelMove();
  if (play.gameMode == kModeScript || play.gameMode == kModeChoice) text::refreshQuickButtons();
  // Hover belongs to the open system screen, else to the screen of the game mode.
  if (play.sysScreen != kScreenNone)
    systemScreen(play.sysScreen).move();
  else
    modeScreen(play.gameMode).move();
}

// The confirm box swallows the wheel, and the viewer gets it in any play context. Everything below
// needs a nonzero S(kPlayContext).
bool wheelHandler(int w) {
  if (play.confirmActive) return true;
  if (play.gameMode == kModeViewer) {
    modeScreen(kModeViewer).wheel(w);
    return true;
  }
  if (S(kPlayContext) == 0) return false;  // not in a story
  switch (play.sysScreen) {
    case kScreenNone: break;
    case kScreenBacklog: systemScreen(kScreenBacklog).wheel(w); return true;
    case kScreenScrollBack: systemScreen(kScreenScrollBack).wheel(w); return true;
    case kScreenTitleUnit: systemScreen(kScreenTitleUnit).wheel(w); return true;
    default: return false;
  }
  if (play.gameMode >= kModeScript && play.gameMode <= kModeClickMap) {
    if (outsideGameScreen()) return false;
    // A negative step advances like a click. A positive one shows the whole text when typingState
    // is 0, then opens the scroll-back, or the backlog when wheelOpensBacklog is set.
    if (w < 0) {
      if (play.keepVoiceOnAdvance == 0) sound::stopVoice();
      advanceClickWait();
      return true;
    }
    if (play.typingState == 0) text::showWholeText();
    if (play.wheelOpensBacklog == 0)
      system::openScrollBack();
    else
      system::openBacklog();
    return true;
  }
  if (play.gameMode == kModeTitle) {
    modeScreen(kModeTitle).wheel(w);
    return true;
  }
  return false;
}

bool keyPress(int code) {
  if (play.confirmActive == 1) return true;
  const bool story = S(kPlayContext) != 0;
  switch (code) {
    // Esc passes button bit 2 and Enter bit 1 to pressHandler; the key counts as consumed whatever
    // pressHandler returns.
    case kit::kKeyEsc: pressHandler(2); return true;
    case kit::kKeyBackspace:
      if (!story) return false;
      system::openBacklog();
      return true;
    case kit::kKeyW:
      if (keyDisabled(0)) return false;
      switchScreenMode(process.screenMode == 2 ? 0 : 2);
      return true;
    case kit::kKeyR:
      if (keyDisabled(3) || !story) return false;
      sound::replayVoice();
      return true;
    case kit::kKeyEnter:
    case kit::kKeyPadEnter: pressHandler(1); return true;
    case kit::kKeyTab:
      // The pointer onto the next (Shift: previous) item of an open menu or map.
      return choices::pointAtItem(input.shiftHeld ? -1 : 1);
    // Holding Ctrl skips: the press stops the voice and turns skip on, and keyRelease turns it off
    // again.
    case kit::kKeyCtrl:
    case kit::kKeyRCtrl:
      sound::stopVoice();
      play.skipOn = 1;
      play.ctrlSkip = 1;
      S(kSkipMirror) = 1;
      return true;
    case kit::kKeyA:
      if (keyDisabled(2) || !story) return false;
      text::quickAction(4);  // as the auto button
      return true;
    case kit::kKeyS:
      // Quick save needs play context 1; quick load checks only its key switch.
      if (keyDisabled(1) || S(kPlayContext) != 1) return false;
      system::quickSave();
      return true;
    case kit::kKeyL:
      if (keyDisabled(1)) return false;
      system::quickLoad();
      return true;
    case kit::kKeySpace:
      if (!story) return false;
      if (play.sysScreen == kScreenWindowHidden) {
        text::showMessageWindow(500);
        play.sysScreen = kScreenNone;
      } else if (S(kWindowShown) != 0) {
        text::quickAction(2);  // as the hide button
      }
      return true;
    case kit::kKeyUp:
    case kit::kKeyDown:
      if (keyDisabled(4) || !story) return false;
      // The arrow keys act as wheel steps of +2 and -2, so Down advances like a click and Up opens
      // the scroll-back or the backlog.
      input.wheelDelta = code == kit::kKeyUp ? 2 : -2;
      wheelHandler(input.wheelDelta);
      return true;
    case kit::kKeyPgUp:
      if (keyDisabled(5)) return false;
      // Page Up scrolls an open scroll-back or else opens one from the story modes. Page Down only
      // scrolls an open one.
      if (play.sysScreen == kScreenScrollBack) {
        input.wheelDelta = 2;
        systemScreen(kScreenScrollBack).wheel(2);
      } else if (play.gameMode >= kModeScript && play.gameMode <= kModeClickMap) {
        system::openScrollBack();
      }
      return true;
    case kit::kKeyPgDn:
      if (keyDisabled(5)) return false;
      if (play.sysScreen == kScreenScrollBack) {
        input.wheelDelta = -2;
        systemScreen(kScreenScrollBack).wheel(-2);
      }
      return true;
    default: return false;
  }
}

bool keyRelease(int code) {
  // Releasing either Ctrl ends the skip, even while the other Ctrl is still held.
  if (code != kit::kKeyCtrl && code != kit::kKeyRCtrl) return false;
  play.skipOn = 0;
  play.ctrlSkip = 0;
  S(kSkipMirror) = 0;
  return true;
}

void buildWindowMenu(bool addItems) {
  kit::menuClear();
  if (process.screenMode != 0) return;  // full screen and maximised windows have no menu
  if (addItems) {
    kit::menuAdd(label(kQuit));
    kit::menuAdd(label(kSave));
    kit::menuAdd(label(kLoad));
    kit::menuAdd(label(kSettings));
    kit::menuAdd(label(kToTitle), label(kQuit));
    kit::menuAdd(label(kQuitGame), label(kQuit));
    // End-recollection is listed only in play context 2, and standard size only while the scale is
    // not 1.
    if (S(kPlayContext) == 2) kit::menuAdd(label(kEndRecollection), label(kQuit));
    input.stdSizeItemShown = process.windowScale != 1.0;
    if (input.stdSizeItemShown) kit::menuAdd(label(kStdSize));
    kit::menuAdd(label(kMaximise));
  }
  greySaveLoadItems();
}

void greySaveLoadItems() {
  // Save and load are enabled only in play context 1.
  bool story = S(kPlayContext) == 1;
  kit::menuEnable(label(kSave), story);
  kit::menuEnable(label(kLoad), story);
}

void resetPlayState() {
  ++play.scriptGeneration;
  if (play.sysScreen != kScreenNone) systemScreen(play.sysScreen).close();
  play.sysScreen = kScreenNone;
  graphics::clearLayers();
  sound::stopAll();
  script::emptyStateStrings();
  // A recollection (context 2) also closes the viewer and returns the play context to 0.
  if (S(kPlayContext) == 2) {
    viewer::close();
    S(kPlayContext) = 0;
  }
  switch (play.gameMode) {
    case kModeChoice:
    case kModeClickMap:
    case kModeTitle: modeScreen(play.gameMode).close(); break;
    case kModeViewer: viewer::close(); break;
    default: break;
  }
  play.gameMode = kModeScript;
  play.waitMode = 0;
  text::clearMessageWindow();
}

void switchScreenMode(int mode) {
  // 0 is the plain window, 1 full screen and 2 a maximised window; other values are ignored.
  if (mode < 0 || mode > 2) return;
  process.screenMode = mode;
  buildWindowMenu(true);  // first: the window's size includes the menu strip it shows
  if (mode == 1) {
    kit::setMaximised(false);
    kit::setWindowedMode(false);
  } else {
    kit::setWindowedMode(true);
    kit::setMaximised(mode == 2);
    // Only the plain window restores the kept scale. The chosen mode is then saved as CFG_SCR.
    if (mode == 0) kit::setWindowScale(process.windowScale);
  }
  writeGameInt("CFG_SCR", mode);
}

}  // namespace velt::engine
