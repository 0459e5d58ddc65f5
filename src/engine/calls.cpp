// Forwarding of the spine's calls to the subsystems; empty where a subsystem is not built yet.
#include "engine/calls.h"

#include "engine/report.h"

#include "engine/frame.h"
#include "engine/rules.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "resources/resources.h"
#include "script/script_ops.h"
#include "script/slot.h"

namespace velt::engine::calls {


// ---- start-up and shutdown ----
void loadGlobalSave() {}
// Forwards the start-up, frame and input calls of the spine to the resources, script and rule
// code. Most bodies are empty and the predicates return false, so callers see no sound, no playing
// voice or effect, no enabled system panel and no quick-button press. The script-slot setup
// installs a loader that takes script images from the archives. The rule loading opens the two
// rule scripts in slot 1 and expands them.
void writeGlobalSave() {}
void setScreenMode(int mode) { engine::switchScreenMode(mode); }
bool initSound() { return false; }
// Passes the result of the resources layer straight through and lets it write into why.
bool openArchives(std::string& why) {
  return resources::openArchives(process.paths.workDir, process.paths.mediaDir, &why);
}
void createTextWorkLists() {}
void createScriptSlots() {
  script::resetSlots();
  // A script comes from the archives: read and descramble the entry, then check the image.
  script::setScriptLoader([](const std::string& name, int slot) {
    std::vector<uint8_t> bytes;
    int readMarkBase = -1;
    // The slot number is checked against 0..kSlotCount-1 before any indexing. A missing archive
    // entry gives false without a report from here.
    if (slot < 0 || slot >= script::kSlotCount || !resources::readScriptEntry(name, bytes, readMarkBase)) return false;
    std::string why;
    // A parse failure is reported as a resource error prefixed with the script name, and the
    // loader returns false.
    if (!script::parseScriptImage(bytes.data(), bytes.size(), script::slots.slot[static_cast<size_t>(slot)], why)) {
      reportError(kReportResource, name + ": " + why);
      return false;
    }
    // Only a script loaded into slot 0 records its read-mark base; loads into other slots leave
    // slots.readMarkBase as it was.
    if (slot == 0) script::slots.readMarkBase = readMarkBase;
    return true;
  });
}
void loadSystemTexts() {}
void loadLayoutFile() {}
void fillSettingsFromDefaults() {}
bool openScript(const std::string& name, int slot) { return script::openScript(name, slot) == 0; }
void prepareGlyphWork() {}
void loadWindowParts() {}
void prepareFontCache() {}
void loadViewerDefinitions() {}
void buildSystemFont() {}
void loadRuleFiles() {
  // Lets the resources layer ask whether a name is a defined character or background rule,
  // searching charDefs first and then bgDefs.
  resources::settings.isRuleLine = [](const std::string& name) {
    return findDefinition(rules.charDefs, name) >= 0 || findDefinition(rules.bgDefs, name) >= 0;
  };
  // A game without rule files simply has no character or background rules.
  if (resources::findScript("_SPRSET") && script::openScript("_SPRSET", 1) == 0) expandRules(0);
  if (resources::findScript("_BGSET") && script::openScript("_BGSET", 1) == 0) expandRules(1);
}
void shutdownSubsystems() { resources::removeExtractionFolder(); }
// ---- the frame ----
void soundUpdate() {}
void refreshQuickButtons() {}
void backlogUpdate() {}
void configUpdate() {}
void titleUnitUpdate() {}
void mangaUpdate() {}
void titleUpdate() {}
void viewerUpdate() {}
bool rollRunsScript() { return false; }
void rollUpdate() {}
bool voicePlaying() { return false; }
bool effectPlaying() { return false; }
void stopVoice() {}
void stopAllSound() {}
void clearMessageWindow() {}
void showWholeText() {}
void finishTyping() {}
void applyMessageGeometry() {}
void closeViewer() {}
void endGameMode(int) {}
void closeSystemScreen(int) {}
// Of the frame calls here, this is the only one that does any work; it empties the script call
// stack.
void clearCallStack() { script::resetCallStack(); }
// ---- input owners ----
bool systemPanelEnabled() { return false; }
bool systemPanelPress(int) { return false; }
void confirmPress(int) {}
void confirmMove() {}
void showMessageWindow(int) {}
void backlogClick(int) {}
void scrollBackClick(int) {}
void configClick(int) {}
void saveLoadClick(int) {}
void resumePanicSound() {}
void releasePanicPicture() {}
bool quickButtonPress(int) { return false; }
void choicePress(int) {}
void clickMapPress(int) {}
void viewerClick(int) {}
void rollClick(int) {}
void selTreeClick(int) {}
void releaseTo(int, int) {}
void mouseMove() {}
void viewerWheel(int) {}
void backlogWheel(int) {}
void scrollBackWheel(int) {}
void titleUnitWheel(int) {}
void titleWheel(int) {}
void openScrollBack() {}
void openBacklog() {}
void openSaveScreen(bool) {}
void openConfigScreen() {}
void showConfirm(int) {}
void quickBacklog() {}
void quickReplayVoice() {}
void quickToggleAuto() {}
void quickSave() {}
void quickLoad() {}
void quickHideWindow() {}

}  // namespace velt::engine::calls
