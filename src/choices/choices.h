// Choice menus, click maps and the selection tree: the screens of gameMode 2, 3 and 9.
//
// The interpreter offers the items of a choice block; the spine opens the menu or the map
// between steps (openChoiceMenu, openClickMap) and the screens registered for modes 2, 3 and
// 9 take the pointer and the clicks until an item is chosen.
#pragma once

#include <string>
#include <vector>

namespace velt::choices {

void reset();  // a fresh engine life: closes everything, registers the mode screens

// Open the choice menu / click map over the offered items of the current choice depth.
void openChoiceMenu();
void openClickMap(const std::string& name);
void openSelectionTree(const std::string& name);
void endMenu(int gameMode);  // modes 2 and 3 closed by the play-state reset

void choicePress(int buttons);
void clickMapPress(int buttons);
void selTreeClick(int buttons);
void mouseMove();
// Tab and Shift+Tab: the pointer onto the next (+1) or previous (-1) item of the open menu
// or map, so it can be played from the keyboard. -> false when no menu is open.
bool pointAtItem(int direction);
// A "choose N" line of a headless run: item N (1-based) of the open menu, 0 its cancel,
// through the same path as a click. -> false when there is no such item.
bool chooseItem(int n);

// The composer's step of the menu over the story scene (the map and the tree draw as the
// screens of their modes).
void drawChoices(int originX, int originY);

// What the state dump shows: the shown items in screen pixels and the hover (0 none, k item k).
struct ShownItem {
  std::string text;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
std::vector<ShownItem> shownItems();
int hoverItem();
// The system sounds the screens played, oldest first (the dump, tests).
const std::vector<int>& playedSounds();

// Registers the interpreter's handlers of the choice commands.
void registerCommands();

}  // namespace velt::choices
