// The player's life: instance lock, settings, window set-up, start-up order, shutdown.

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/life.h"
#include "engine/rules.h"
#include "graphics/graphics.h"
#include "resources/resources.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "sound/sound.h"
#include "system/system.h"
#include "text/text.h"
#include "viewer/viewer.h"
#include "engine/frame.h"
#include "core/config_checks.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "kit/log.h"
#include "core/variables.h"

namespace velt::engine {

using namespace velt::core;

using core::S;

namespace {

constexpr const char* kInstanceName = "VELT_EXEC";

// 0, or 1 once start-up failed: the process then ends with that status.
int startStatus = 0;

// A start-up failure: one line on stderr saying what failed, where, and what to do (the
// user may have started us from a desktop entry and see only the message box, or from a
// terminal and see only this), and no frame loop.
void failStart(const std::string& utf8Line) {
  if (!utf8Line.empty()) kit::logLine(kit::kLogError, utf8Line);
  startStatus = 1;
  process.quitRequested = 1;
}

void prepareWindow() {
  kit::setGraphMode(process.screenWidth, process.screenHeight);
  kit::setWindowSizing(process.windowSizing != 1);
  process.windowScale = 1.0;
  int workH = kit::workAreaHeight();
  // A desktop too low for the game and its frame shrinks the window to fit.
  if (process.windowSizing == 0 && workH < process.screenHeight + 64)
    process.windowScale = static_cast<double>(workH) / (process.screenHeight + 64);
  kit::setWindowScale(process.windowScale);
  kit::setWindowedMode(true);
  kit::setWindowTitle(settings.gameTitle);
  buildWindowMenu(true);
}

// -> how many installed fonts cover Japanese at all.
int buildJapaneseFontList() {
  process.jpFontList.clear();
  int japanese = 0;
  for (const auto& f : kit::installedFonts()) {
    japanese += f.charset == 128;
    if (f.name.empty() || f.name[0] == '@' || f.charset != 128) continue;
    // Only names that hold a double-byte character (a Japanese name) are listed.
    for (size_t i = 0; i + 1 < f.name.size(); ++i) {
      if (kit::isLeadByte(static_cast<unsigned char>(f.name[i]))) {
        process.jpFontList.push_back(f.name);
        break;
      }
    }
  }
  return japanese;
}

void chooseFonts() {
  process.defaultFontFace = kit::toCp932(settings.fontChoice == 1 ? u8"ＭＳ ゴシック" : u8"ＭＳ 明朝");
  if (settings.preferMeiryo != 0) {
    std::string meiryo = kit::toCp932(u8"メイリオ");
    for (const auto& n : process.jpFontList)
      if (n == meiryo) process.defaultFontFace = meiryo;
  }
  if (process.fontFace.empty()) process.fontFace = process.defaultFontFace;
  process.glyphCellWidth = process.fontSize + 12;
  process.glyphCellHeight = process.fontSize + 22;
}

}  // namespace

void startup() {
  // 1. Seed the generator from the time of the month.
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  std::srand(static_cast<unsigned>(lt.tm_mday * 86400 + lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec));
  // 2.
  if (kit::init() != 0) {
    failStart("");  // the kit has said why
    return;
  }
  // 3.
  S(kRefreshRate) = kit::refreshRate();
  // 4. The save folder; when the game folder is read-only, one under the user's data folder.
  process.paths.workDir = kit::currentDirectory();
  process.paths.saveDir = process.paths.workDir + "/save";
  kit::makeDirectory(process.paths.saveDir);
  if (!kit::isWritableDirectory(process.paths.saveDir)) {
    const std::string base = kit::userDataDir();
    std::string game = process.paths.workDir.substr(process.paths.workDir.rfind('/') + 1);
    process.paths.saveDir = base + "/velt/" + game + "/save";
    kit::makeDirectory(process.paths.saveDir);
  }
  // 5. The install medium counts only on a CD or DVD.
  if (!kit::isOpticalMedia(kit::toUtf8(process.paths.mediaDir))) process.paths.mediaDir.clear();
  // 6.
  system::loadGlobalSave();
  // 7. Shift held at start leaves full screen for good.
  if (kit::keyHeld(kit::kKeyShift) || kit::keyHeld(kit::kKeyRShift)) {
    process.screenMode = 0;
    writeGameInt("CFG_SCR", 0);
    kit::messageBox(kit::toCp932(u8"全画面モードを解除しました。\n全画面で問題が生じる環境では最大化をご利用ください。"),
                    settings.gameTitle);
    process.quitRequested = 1;
    return;
  }
  // 8. The window opened windowed; now take the stored mode.
  if (process.screenMode != 0) {
    int mode = process.screenMode;
    process.screenMode = 0;
    switchScreenMode(mode);
  }
  // 9.
  process.paths.tempDir = kit::tempDir();
  // 10. Without sound the game runs silent.
  sound::init();
  // 11.
  std::string why;
  if (resources::openArchives(process.paths.workDir, process.paths.mediaDir, &why)) {
    failStart(kit::toUtf8(why) + " (in " + kit::toUtf8(process.paths.workDir) +
              "; the game's archives are missing or damaged: reinstall or copy the game again)");
    kit::messageBox(why, settings.gameTitle);
    return;
  }
  // 12.
  text::createWorkLists();
  script::resetSlots();
  system::loadSystemTexts();
  system::loadLayoutFile();
  system::fillSettingsFromDefaults();
  // 13.
  if (script::openScript("_START", 0) != 0) {
    failStart("_START: the first script cannot be loaded from the script archive (the game is incomplete or "
              "damaged: reinstall or copy the game again)");
    kit::messageBox(kit::toCp932(u8"起動に必要なファイルがみつかりません。"), settings.gameTitle);
    return;
  }
  // 14.-15.
  text::prepareGlyphWork();
  graphics::resetGraphics();
  applyGraphicsSettings();
  text::loadWindowParts();
  // 16.-19.
  if (buildJapaneseFontList() == 0) {
    failStart("no Japanese font is installed, so no text could be shown: install one "
              "(Debian and Ubuntu: apt install fonts-ipafont; Fedora: dnf install google-noto-sans-cjk-fonts)");
    return;
  }
  chooseFonts();
  text::prepareFontCache();
  // 20.-24.
  viewer::loadDefinitions();
  graphics::createSurfaces(false);
  play.gameMode = kModeScript;
  resetGameState();
  // The window geometry was set before the variable reset; it must survive it.
  text::applyMessageGeometry();
  text::buildSystemFont();
  loadRuleFiles();
}

void shutdownEngine() {
  if (process.screenMode == 1) {
    switchScreenMode(0);
    writeGameInt("CFG_SCR", 1);  // the next start is full screen again
  }
  system::writeGlobalSave();
  sound::shutdown();
  text::shutdown();
  resources::removeExtractionFolder();
  kit::shutdown();
}

int runPlayer() {
  resetEngineLife();
  // One player per game folder; a second start of the same game opens no window but says
  // why it ends. Headless runs are checks that never meet a user's window: they take no lock.
  if (!kit::headless()) {
    std::string why;
    bool busy = false;
    if (!kit::acquireInstanceLock(kInstanceName, ".", &why, &busy)) {
      kit::logLine(kit::kLogError, busy ? "another velt player is already running: " + why + ": finish that game first"
                                        : why);
      return 1;
    }
  }
  startStatus = 0;
  if (loadSettings()) {
    const std::string why = settingsFailure();
    kit::releaseInstanceLock();
    if (!why.empty()) {
      // A damaged description: say so, and which file, before the window would be made.
      kit::logLine(kit::kLogError, kit::printable(why));
      if (!kit::headless()) kit::messageBox(kit::toCp932(why), "velt");
      return 1;
    }
    const std::string cwd = kit::currentDirectory();
    kit::logLine(kit::kLogError, cwd +
                                     ": not a game folder: no readable _CONFIG.VLT in it (start velt in the "
                                     "game's folder, or give the folder: velt GAMEDIR)");
    // Started from a desktop entry, nobody reads stderr.
    if (!kit::headless())
      kit::messageBox(cwd + "\n\nThis folder holds no game (no _CONFIG.VLT).\nOpen the game's folder with velt.",
                      "velt");
    return 1;
  }
  // A size no screen can have means a damaged description, not a game to open a window for.
  if (process.screenWidth < 16 || process.screenHeight < 16 || process.screenWidth > 8192 ||
      process.screenHeight > 8192) {
    kit::releaseInstanceLock();
    kit::logLine(kit::kLogError, "_CONFIG.VLT: the screen size " + std::to_string(process.screenWidth) + "x" +
                                     std::to_string(process.screenHeight) + " (size code " +
                                     std::to_string(settings.sizeCode) +
                                     ") is out of range: the game description is damaged (copy the game again)");
    return 1;
  }
  prepareWindow();
  startup();
  kit::setRestoreCallback([] { graphics::createSurfaces(true); });
  if (!process.quitRequested) frameLoop();
  shutdownEngine();
  kit::releaseInstanceLock();
  return startStatus;
}

}  // namespace velt::engine
