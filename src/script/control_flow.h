// Control flow: jumps, calls and returns, the sub-script slot, conditions, loops, blocks,
// the four choice blocks, and the commands that reset or end the game.
#pragma once

#include <string>
#include <vector>

#include "script/interpreter.h"

namespace velt::script {

// Registers the handlers of the flow commands (jumps, calls, blocks, choice blocks, the
// commands that reset or end the game).
void registerFlowCommands();

// The offered items of the open choice menu (current block depth).
std::vector<std::string> offeredChoices();
// Picks offered item n (1-based) of the open menu or click map, as a click on it would:
// slot 0 goes on at its body and the script runs again. false when there is no such item.
bool chooseOffered(int n);
// The cancel of the open menu: slot 0 goes on at the CANCEL item's body, if there is one.
bool chooseCancel();

}  // namespace velt::script
