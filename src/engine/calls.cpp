// Forwarding of the spine's calls to the subsystems; empty where a subsystem is not built yet.
#include "engine/calls.h"

#include "engine/frame.h"
#include "engine/settings.h"

namespace velt::engine::calls {

void fillDump(DumpInfo&) {}
void chooseItem(int) {}

// ---- start-up and shutdown ----
void loadGlobalSave() {}
void writeGlobalSave() {}
void setScreenMode(int mode) { engine::switchScreenMode(mode); }
bool initSound() { return false; }
bool openArchives(std::string&) { return false; }
void createTextWorkLists() {}
void createScriptSlots() {}
void loadSystemTexts() {}
void loadLayoutFile() {}
void fillSettingsFromDefaults() {}
bool openScript(const std::string&, int) { return false; }
void prepareGlyphWork() {}
void markLayerHandlesEmpty() {}
void loadWindowParts() {}
void prepareFontCache() {}
void loadViewerDefinitions() {}
void createSurfaces(bool) {}
void resetGameState() {
  applyLayoutPresets();
  applyDefaultTextColours();
}
void buildSystemFont() {}
void loadRuleFiles() {}
void shutdownSubsystems() {}
// ---- the frame ----
void soundUpdate() {}
void refreshQuickButtons() {}
void backlogUpdate() {}
void configUpdate() {}
void titleUnitUpdate() {}
// Nothing to run yet: yield so the frame ends.
int interpreterStep() { return 1; }
void mangaUpdate() {}
void titleUpdate() {}
void viewerUpdate() {}
bool rollRunsScript() { return false; }
void rollUpdate() {}
void composeFrame() {}
bool voicePlaying() { return false; }
bool effectPlaying() { return false; }
void stopVoice() {}
void stopAllSound() {}
void clearMessageWindow() {}
void showWholeText() {}
void finishTyping() {}
void applyMessageGeometry() {}
void emptyStateStrings() {}
void closeViewer() {}
void endGameMode(int) {}
void closeSystemScreen(int) {}
void clearLayers() {}
void clearCallStack() {}
// ---- input owners ----
bool systemPanelEnabled() { return false; }
bool systemPanelPress(int) { return false; }
void confirmPress(int) {}
void confirmMove() {}
bool moviePlaying() { return false; }
void requestMovieStop() {}
bool effectHasPicture() { return false; }
void releaseEffectPicture() {}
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
void shakeOffset(int& x, int& y) { x = y = 0; }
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
