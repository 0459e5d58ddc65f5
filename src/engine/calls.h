// What the start-up, the frame loop and the input dispatch ask of the other subsystems.
//
// One seam, so the spine can run before every subsystem exists: each call forwards to its
// subsystem (engine/calls.cpp) or does nothing while that subsystem is not built yet.
#pragma once

#include <string>
#include <vector>

namespace velt::engine::calls {

// What the subsystems add to a headless state dump.
struct DumpInfo {
  std::string scriptName;
  int pc = 0, line = 0, slot = 0;
  int callDepth = 0, blockDepth = 0;
  std::string message, speaker, voice, background;  // CP932
  std::vector<std::string> sprites{"", "", ""};
  std::vector<std::string> choices;
};
void fillDump(DumpInfo& info);
// A "choose N" line of a headless run: pick item N (1-based) of the open menu.
void chooseItem(int n);

// ---- start-up and shutdown ----
void loadGlobalSave();            // system data file
void writeGlobalSave();
void setScreenMode(int mode);     // windowed / full screen / maximised switch
bool initSound();
// -> failed; `why` names the missing archive for the message box.
bool openArchives(std::string& why);
void createTextWorkLists();
void createScriptSlots();
void loadSystemTexts();           // "_sys_mes"
void loadLayoutFile();            // "_system"
void fillSettingsFromDefaults();  // the two settings of the global save left at -1
bool openScript(const std::string& name, int slot);  // -> true when loaded
void prepareGlyphWork();
void markLayerHandlesEmpty();
void loadWindowParts();
void prepareFontCache();          // "_FONTSET.VLT" read or rebuilt, glyph tables
void loadViewerDefinitions();
void createSurfaces(bool restore);
void resetGameState();            // script variables and game state
void buildSystemFont();
void loadRuleFiles();             // "_sprset", "_bgset"
void shutdownSubsystems();

// ---- the frame ----
void soundUpdate();
void refreshQuickButtons();
void backlogUpdate();
void configUpdate();
void titleUnitUpdate();
int interpreterStep();            // 0 done, 1 yield, other: go on at once
void mangaUpdate();
void titleUpdate();
void viewerUpdate();
bool rollRunsScript();
void rollUpdate();
void composeFrame();
bool voicePlaying();
bool effectPlaying();
void stopVoice();
void stopAllSound();
void clearMessageWindow();
void showWholeText();             // typing done at once
void finishTyping();
void applyMessageGeometry();
void emptyStateStrings();
void closeViewer();
void endGameMode(int mode);       // modes 2, 3, 4 through their owners
void closeSystemScreen(int sysScreen);
void clearLayers();               // sprites, objects, face
void clearCallStack();

// ---- input owners ----
bool systemPanelEnabled();
bool systemPanelPress(int buttons);
void confirmPress(int buttons);
void confirmMove();
bool moviePlaying();
void requestMovieStop();
bool effectHasPicture();
void releaseEffectPicture();
void showMessageWindow(int fadeMs);
void backlogClick(int buttons);
void scrollBackClick(int buttons);
void configClick(int buttons);
void saveLoadClick(int buttons);
void resumePanicSound();
void releasePanicPicture();
bool quickButtonPress(int buttons);
void choicePress(int buttons);
void clickMapPress(int buttons);
void viewerClick(int buttons);
void rollClick(int buttons);
void selTreeClick(int buttons);
void releaseTo(int owner, int buttons);  // owner: 1000 + sysScreen, or gameMode
void mouseMove();                        // hover updates of the open screen and mode
void shakeOffset(int& x, int& y);        // the screen shake's current offset
void viewerWheel(int w);
void backlogWheel(int w);
void scrollBackWheel(int w);
void titleUnitWheel(int w);
void titleWheel(int w);
void openScrollBack();
void openBacklog();
void openSaveScreen(bool save);
void openConfigScreen();
void showConfirm(int action);
// Quick actions of the message window's buttons and their keys.
void quickBacklog();
void quickReplayVoice();
void quickToggleAuto();
void quickSave();
void quickLoad();
void quickHideWindow();

}  // namespace velt::engine::calls
