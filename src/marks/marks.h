// Manga marks over characters and the credits roll.
//
// Until both are built their operations do nothing.
#pragma once

#include <string>

namespace velt::marks {

void reset();  // a fresh engine life
bool holdsScript();  // DEVOTE
void showMark(const std::string& name, int n);
void update();       // once a frame in story play
void draw(int layer);

// The roll mode (gameMode 7).
void rollStart(int a, int b, int c);
void rollEnd();
bool rollRunsScript();
void rollUpdate();
void rollClick(int buttons);

// Registers the interpreter's handlers of the mark and roll commands.
void registerCommands();

}  // namespace velt::marks
