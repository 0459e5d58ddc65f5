// Engine-wide state: the process, the play state that selects what a frame does, and input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt::core {

struct LaunchPaths {
  std::string workDir;   // current folder after GAME_SET_DIR; data files are opened from it
  std::string saveDir;   // workDir + "/save" (or the fallback under XDG_DATA_HOME)
  std::string tempDir;   // the system temporary folder, ending in '/'
  std::string mediaDir;  // install medium from CDDir; "" unless on a CD/DVD file system
};

// Fixed at start-up; the frame clock is kept by the frame loop. Never wiped during a run.
struct Process {
  int quitRequested = 0;
  int screenMode = 0;  // 0 windowed, 1 full screen, 2 maximised
  int screenWidth = 640;
  int screenHeight = 480;
  int windowSizing = 0;
  double windowScale = 1.0;
  LaunchPaths paths;
  int64_t frameStartMs = 0;
  int frameCount = 0;
  int lagFrames = 0;
  std::vector<std::string> jpFontList;
  std::string defaultFontFace;
  std::string fontFace;
  int fontSize = 0;
  int glyphCellWidth = 0;
  int glyphCellHeight = 0;
};
extern Process process;

enum GameMode {
  kModeNone = 0, kModeScript = 1, kModeChoice = 2, kModeClickMap = 3, kModeTitle = 4,
  kModeViewer = 5, kModeStepped = 6, kModeRoll = 7, kModeIdle = 8, kModeSelTree = 9,
  kModeSpecial = 10,
};
enum SysScreen {
  kScreenNone = 0, kScreenWindowHidden = 1, kScreenBacklog = 2, kScreenScrollBack = 3,
  kScreenConfig = 4, kScreenSaveLoad = 5, kScreenTitleUnit = 6, kScreenPanic = 7,
};

// What a frame advances. Set to its start values by resetProcess(); gameMode is 1 after
// start-up. The play-state reset of the frame loop clears the parts it names.
struct Play {
  int gameMode = 0;
  int sysScreen = 0;
  int waitMode = 0;
  int confirmActive = 0;
  int effectWait = 0;
  int sleepMs = 0;
  int skipOn = 0;
  int ctrlSkip = 0;
  int skipRequest = 0;
  int autoUnit = 0;
  int autoCountdown = 0;
  int typingState = 0;
  int stepGrant = 0;
  int stepStop = 0;
  int prevSysScreen = 0;
  int keepVoiceOnAdvance = 0;  // settings D2
  int wheelOpensBacklog = 0;   // settings D5
  int justLoaded = 0;          // set by a load; the next ordinary record clears it
  // Counts every replacement of the running script from outside a record (a dropped script,
  // a load, back to title, a new engine life). A record that ran nested frames compares it
  // before it writes its position back, so it never writes into a script it no longer runs.
  int scriptGeneration = 0;
};
extern Play play;

// Changes of the play state that commands ask for. The spine carries them out between
// interpreter steps and never under a running record, nested frames included.
enum RequestKind {
  kRequestNewGame = 1,        // GAMEINIT beyond the variable banks
  kRequestBackToTitle,        // the game returns to its start: reset of the play state
  kRequestExitPanel,          // the end of the game: system data written, exit panel
  kRequestLeaveReplay,        // the end of a recollection
  kRequestPictureRefresh,     // colour filters changed: reload pictures, re-make drawables
  kRequestChoiceMenu,         // a choice block waits for the player's pick
  kRequestClickMap,           // the same over a click map (text: the map name)
  kRequestSelectionTree,      // text: the tree's name
  kRequestDroppedScript,      // text: the script to run from the start (CP932)
  kRequestChoiceAutoSave,     // a choice menu or map opened: the choice auto-save
  kRequestSaveSlot,           // text: the save slot to save the game into (the selection tree's 81)
  kRequestLoadSlot,           // a checked slot waits: reset the play state, then rebuild from it
};
struct Request {
  int kind = 0;
  std::string text;
};
// Wiped: by resetEngineState and when the spine has carried them out.
extern std::vector<Request> requests;
void request(int kind, const std::string& text = "");

// Refreshed each frame by the input dispatch.
struct Input {
  int mouseX = 0, mouseY = 0;
  int mouseButtons = 0;
  int wheelDelta = 0;
  int shiftHeld = 0, ctrlHeld = 0;
  uint8_t keys[2][256] = {};
  int currentKeys = 0;  // which of the two buffers holds this frame's state
  int stdSizeItemShown = 0;
  bool mouseSeen = false;
};
extern Input input;

// All three back to their start values (tests run many engine lives in one process).
void resetEngineState();

}  // namespace velt::core
