// The message window and its text: pages, typing, speaker names, window parts, quick buttons,
// the glyph caches and the system text font.
//
// Until the message window is built these operations do the least the story needs to go on.
#pragma once

#include <string>

namespace velt::text {

// Start-up steps.
void createWorkLists();   // glyph lists and backlog lists
void prepareGlyphWork();
void loadWindowParts();
void prepareFontCache();  // "_FONTSET.VLT" read or rebuilt, glyph tables
void buildSystemFont();
void shutdown();
// A fresh engine life: every text record back to its start-up state.
void reset();
// The game-state reset: window geometry S184..S195 applied again after the variable reset.
void applyMessageGeometry();

// Message and speaker texts from the script.
std::string substituteNames(const std::string& text);  // player names into a text
void showMessage(const std::string& text, int colour);
void showSpeaker(const std::string& name, int colour);
void clearShownSpeaker();
void clearText();           // CLS
int charsSinceWait();       // characters shown since the last wait
void resetCharCount();
void openWindow(int ms);    // WIN_OPEN
void closeWindow(int ms);   // WIN_CLOSE
void rebuildWindow(int mode);  // CHG_TW, TW_MODE
void setWindowPicture(const std::string& name);
bool windowAnimating();     // the window is opening or closing

// The frame and the click waits.
void clearMessageWindow();  // the page is done: record it and empty the window
void showWholeText();       // typing done at once
void finishTyping();
void showMessageWindow(int fadeMs);  // back from the hidden window
void refreshQuickButtons();
bool quickButtonPress(int buttons);  // -> consumed
void releasePanicPicture();
// Draws the window, its text and the quick buttons at the screen origin (composer step).
void drawMessageWindow(int originX, int originY);

// Registers the interpreter's handlers of the text commands.
void registerCommands();

}  // namespace velt::text
