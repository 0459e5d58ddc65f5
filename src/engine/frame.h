// The entry point's life of the process, the frame loop, the input dispatch and the play state.
#pragma once

#include <string>

namespace velt::engine {

// The whole life of the player: lock, settings, window, start-up, frame loop, shutdown.
int runPlayer();

// Start-up in its fixed order; on a fatal failure sets quitRequested and returns.
void startup();
void shutdownEngine();

void frameLoop();
void frameStep();
// The nested frame of blocking effects: input, sound, composer, present; -> lagFrames.
int nestedFrame();
// The viewer's variant: sound update and present only; -> lagFrames.
int nestedFrameLight();
// Computes lagFrames from frameStartMs (after the frame's work).
void measureFrame();

bool inputDispatch();  // -> consumed
bool pressHandler(int pressed);
bool releaseHandler(int released);
bool wheelHandler(int w);
bool keyPress(int code);
bool keyRelease(int code);
void mouseMoveHandler();

void runScriptState();  // gameMode 1's state machine
void resetPlayState();
void buildWindowMenu(bool addItems);
// Greys "セーブ" and "ロード" unless in normal story play.
void greySaveLoadItems();
// A minimal screen-mode switch (windowed, full screen, maximised) with the menu rebuilt.
void switchScreenMode(int mode);

// Menu labels and messages of the engine, as CP932.
std::string menuLabel(const char* utf8);

}  // namespace velt::engine
