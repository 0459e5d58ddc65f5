// Save data, the system menu and confirmations, the layout file, the system screens
// (save/load, config, backlog, title unit) and the screen modes.
//
// Until each piece is built its operations do nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velt::system {

void reset();  // a fresh engine life

// Start-up and shutdown.
void loadGlobalSave();
void writeGlobalSave();
void loadSystemTexts();           // "_sys_mes"
void loadLayoutFile();            // "_system"
void fillSettingsFromDefaults();  // the settings of the global save left at -1

// Script commands' owners.
void setChapterTitle(const std::string& title);
void setSaveThumbnail(const std::string& name);
void refreshSaveButtons();
// Greys or enables the window menu's "セーブ", "ロード", "設定", "終了" and "タイトルへ戻る":
// kind 0 normal, 3 while a system screen or a box is open; SAVECTRL's value (S0) greys more.
void enableMenuItems(int kind);
void loadSlot(int n);
void openLoadScreen();
// SETNAME: the name-entry box; `text` is its question ("" for CONFIRM_CHANGE_NAME), n the
// name it sets (0..3 the player's names).
void openNameEntry(const std::string& text, int n);
void openConfigScreen();
void openTitleScreen(int n);  // SPECIAL
void writeSystemData();
void newGameReset();          // GAMEINIT beyond the variable banks
void openExitPanel();
void leaveFullScreen();
void openWeb(const std::string& address);

// The system menu and confirmations. The right-click menu is there when the game's
// description enables it (its system-panel byte); the press and the pointer reach it first.
bool systemPanelEnabled();
bool systemPanelPress(int buttons);
void systemPanelMove();
void confirmPress(int buttons);
void confirmMove();
void showConfirm(int action);

// System screens opened by keys, the wheel and the window menu.
void openScrollBack();
void openBacklog();
void openSaveScreen(bool save);
void quickSave();
void autoSave();             // a choice is shown: the rotating automatic save
void saveToSlot(int n);      // the game into slot n (the selection tree's 81)
void quickLoad();
void toggleAuto();
void hideWindow();
void titleUpdate();     // gameMode 4
void titleWheel(int notches);

// Saving and loading as the player does it: `save N` asks before writing over a slot and
// refuses the quick and auto pages; `load N` asks first. Headless input uses the same paths.
void saveFromScreen(int n);
void loadFromScreen(int n);
// The spine rebuilds the scene from a checked slot after the play-state reset.
void finishLoad();
// Once a frame, after the scene: the confirmation box and the system menu.
void drawOverlays();

// What the state dump shows: the open box, and the slot files present with their labels.
struct ConfirmView {
  int kind = 0;
  std::string text;
  int yesX = 0, yesY = 0, noX = 0, noY = 0;  // centres of the buttons
};
ConfirmView confirmView();
std::vector<std::pair<int, std::string>> slotList();

// Registers the interpreter's handlers of the system commands.
void registerCommands();

}  // namespace velt::system
