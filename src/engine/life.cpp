// The engine's life: the single reset list, the wiring between subsystems, the game-state
// reset and the play-state requests.
#include "core/report_print.h"
#include "resources/load_stats.h"
#include "engine/life.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "choices/choices.h"
#include "core/report.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/variables.h"
#include "engine/frame.h"
#include "engine/rules.h"
#include "graphics/graphics.h"
#include "kit/kit.h"
#include "marks/marks.h"
#include "movie/movie.h"
#include "resources/resources.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/readmarks.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "sound/sound.h"
#include "system/system.h"
#include "text/text.h"
#include "viewer/viewer.h"

namespace velt::engine {

using namespace velt::core;

namespace {

// The headless clock stands still inside a frame, so the 12 ms budget of the frame loop
// never runs out there: a frame instead runs at most this many records, after which the
// step yields until the next frame. Runs stay deterministic and a script that never
// yields still lets frames (and input lines, dumps, shots) come.
constexpr int kHeadlessRecordsPerFrame = 20000;
// Records do not all cost the same: a picture load counts as one record per this many
// pixels decoded, so a loop that loads pictures still ends its frames in good time.
constexpr uint64_t kHeadlessPixelsPerRecord = 256;
// A report (a missing picture, a bad command) counts as this many records, so a script
// looping on one ends its frames quickly instead of reporting thousands of times a frame.
constexpr uint64_t kHeadlessRecordsPerReport = 100;
uint64_t pixelsAtFrameStart = 0;
uint64_t reportsAtFrameStart = 0;

// A script comes from the archives: read and descramble the entry, then check the image.
bool loadScriptFromArchives(const std::string& name, int slot) {
  std::vector<uint8_t> bytes;
  int readMarkBase = -1;
  if (slot < 0 || slot >= script::kSlotCount || !resources::readScriptEntry(name, bytes, readMarkBase)) return false;
  std::string why;
  if (!script::parseScriptImage(bytes.data(), bytes.size(), script::slots.slot[static_cast<size_t>(slot)], why)) {
    reportError(kReportResource, name + ": " + why);
    return false;
  }
  if (slot == 0) script::slots.readMarkBase = readMarkBase;
  return true;
}

void wireGraphics() {
  graphics::setImageLoader([](const std::string& name) { return resources::loadImage(name); });
  graphics::setNestedFrame([] { return nestedFrame(); });
  graphics::setRuleLists({&rules.charDefs, &rules.bgDefs, &rules.namePrefixes, &rules.prefixBodies});
  graphics::Hooks& h = graphics::hooks;
  h.present = [] { kit::present(); };
  h.sleepMs = [](int ms) { kit::sleepMs(ms); };
  h.soundUpdate = [] { sound::update(); };
  h.openMovie = [](const std::string& name) { return movie::openMovieAsPicture(name); };
  h.removeMovieFile = [] { resources::deleteExtractedFiles(); };
  h.layoutPresets = [] { applyLayoutPresets(); };
  h.clearShownSpeaker = [] { text::clearShownSpeaker(); };
  h.drawSystemMenu = [] { system::drawOverlays(); };
  // The composer steps of the message window, menus, marks and screens are wired here by
  // their owners as each is built (an unset step is left out of the frame).
  h.drawChoices = [](int ox, int oy) { choices::drawChoices(ox, oy); };
  // Modes 3, 5, 7, 9 and 10 draw the screen registered for them.
  h.drawModeScreen = [](int mode) {
    modeScreen(mode).draw(graphics::composer.screenOriginX, graphics::composer.screenOriginY);
  };
  text::QuickHooks& q = text::quickHooks;
  q.openBacklog = [] { system::openBacklog(); };
  q.openSaveScreen = [](bool save) { system::openSaveScreen(save); };
  q.openConfig = [] { system::openConfigScreen(); };
  q.quickSave = [] { system::quickSave(); };
  q.quickLoad = [] { system::quickLoad(); };
  q.showConfirm = [](int kind) { system::showConfirm(kind); };
  h.drawMessageWindow = [](int ox, int oy) { text::drawMessageWindow(ox, oy); };
  h.windowFrameHeight = [] { return text::windowFrameHeight(); };
  h.setTextIndent = [](int indent) { text::setTextIndent(indent); };
  h.snapshotWindow = [](int image) { text::snapshotWindow(image); };
  h.drawSysScreen = [](int sysScreen) {
    systemScreen(sysScreen).draw(graphics::composer.screenOriginX, graphics::composer.screenOriginY);
  };
}

void registerAllCommands() {
  script::clearCommandHandlers();
  script::clearStepHolds();
  script::registerCommands();
  text::registerCommands();
  sound::registerCommands();
  graphics::registerCommands();
  movie::registerCommands();
  choices::registerCommands();
  marks::registerCommands();
  system::registerCommands();
  viewer::registerCommands();
}

void runDroppedScript(const std::string& name) {
  resetPlayState();
  play.gameMode = kModeScript;
  script::resetCallStack();
  script::openScript(name, 0);
  text::applyMessageGeometry();
  applyLayoutPresets();
}

}  // namespace

void resetEngineLife() {
  resetEngineState();
  resetSettings();
  resetAllBanks();
  resetScreens();
  resources::resetArchives();
  resetRules();
  script::resetSlots();
  script::resetCallStack();
  script::resetInterpreter();
  script::resetMarkHooks();
  script::setScriptLoader(loadScriptFromArchives);
  graphics::resetGraphics();
  graphics::hooks = graphics::Hooks{};
  text::reset();
  sound::reset();
  choices::reset();
  system::reset();
  viewer::reset();
  marks::reset();
  registerAllCommands();
  wireGraphics();
  script::markHooks.writeSystemData = [] { system::writeSystemData(); };
  ++play.scriptGeneration;
}

void applyGraphicsSettings() {
  graphics::Settings& g = graphics::settings;
  g.placementMode = settings.spritePlacement;
  g.scalePercent = settings.spriteScale;
  g.baseLine = settings.spriteBaseLine;
  g.faceHAnchor = settings.faceHAnchor;
  g.faceVAnchor = settings.faceVAnchor;
  g.faceX = settings.faceX;
  g.faceY = settings.faceY;
  g.faceIndent = settings.faceIndent;
  g.textAreaWidth = configShort(544);
  g.cellWidth = configShort(528);
  g.animSafe = settings.animSafe;
}

void resetGameState() {
  script::resetInterpreter();
  applyLayoutPresets();
  applyDefaultTextColours();
}

int interpreterStep() {
  if (kit::headless()) {
    script::Interpreter& in = script::interp;
    if (in.stepFrame != process.frameCount) {
      in.stepFrame = process.frameCount;
      in.stepsThisFrame = 0;
      pixelsAtFrameStart = resources::loadStats.pixelsDecoded;
      reportsAtFrameStart = reportCount();
    }
    const uint64_t work = (resources::loadStats.pixelsDecoded - pixelsAtFrameStart) / kHeadlessPixelsPerRecord +
                          (reportCount() - reportsAtFrameStart) * kHeadlessRecordsPerReport;
    if (uint64_t(++in.stepsThisFrame) + work > uint64_t(kHeadlessRecordsPerFrame)) return 1;
  }
  const int r = script::stepScript(0);
  if (!requests.empty()) serviceRequests();
  return r;
}

void serviceRequests() {
  // A request may lead to another (a reset that closes a menu); take them in order.
  for (size_t guard = 0; !requests.empty() && guard < 64; ++guard) {
    const Request q = requests.front();
    requests.erase(requests.begin());
    switch (q.kind) {
      case kRequestNewGame: system::newGameReset(); break;
      case kRequestBackToTitle:
        system::writeSystemData();
        resetPlayState();
        graphics::pictureRefresh();
        break;
      case kRequestExitPanel:
        system::writeSystemData();
        system::openExitPanel();
        break;
      case kRequestLeaveReplay: viewer::leaveReplay(); break;
      case kRequestPictureRefresh: graphics::pictureRefresh(); break;
      case kRequestChoiceMenu:
        text::clearShownSpeaker();
        choices::openChoiceMenu();
        system::autoSave();  // the menu is open: a load comes back to it
        break;
      case kRequestClickMap:
        text::clearShownSpeaker();
        choices::openClickMap(q.text);
        break;
      case kRequestSelectionTree: choices::openSelectionTree(q.text); break;
      case kRequestChoiceAutoSave: system::autoSave(); break;
      case kRequestSaveSlot: system::saveToSlot(std::atoi(q.text.c_str())); break;
      case kRequestDroppedScript: runDroppedScript(q.text); break;
      case kRequestLoadSlot:
        // A checked slot: the scene starts blank, then the slot rebuilds it.
        resetPlayState();
        system::finishLoad();
        break;
      default: break;
    }
  }
}

}  // namespace velt::engine
