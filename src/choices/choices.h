// Choice menus, click maps and the selection tree.
//
// Until the menus are built, opening one only switches gameMode (2 and 3): the script
// waits until an item is picked (a headless "choose N").
#pragma once

#include <string>

namespace velt::choices {

void reset();  // a fresh engine life

// Open the choice menu / click map over the offered items of the current choice depth.
void openChoiceMenu();
void openClickMap(const std::string& name);
void openSelectionTree(const std::string& name);
void endMenu(int gameMode);  // modes 2 and 3 closed by the play-state reset

void choicePress(int buttons);
void clickMapPress(int buttons);
void selTreeClick(int buttons);
void mouseMove();
// A "choose N" line of a headless run: item N (1-based) of the open menu, 0 its cancel.
// -> false when there is no such item.
bool chooseItem(int n);

// Registers the interpreter's handlers of the choice commands.
void registerCommands();

}  // namespace velt::choices
