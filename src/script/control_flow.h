// Control flow: jumps, calls and returns, the sub-script slot, conditions, loops, blocks,
// the four choice blocks, and the commands that reset or end the game.
#pragma once

#include <string>
#include <vector>

#include "script/interpreter.h"

namespace velt::script {

// Opcodes handled here.
bool isFlowOpcode(int opcode);

// Runs a flow record. `work` is the position the running slot goes on from (set to the
// record after this one by the caller); handlers move it.
StepEnd runFlowRecord(Record& r, int& work);

// The picture refresh of jumps and MEMCLR: reload pictures when a colour filter changed,
// then re-make every drawable.
void pictureRefresh();

// The offered items of the open choice menu (current block depth).
std::vector<std::string> offeredChoices();
// Picks offered item n (1-based) of the open menu or click map, as a click on it would:
// slot 0 goes on at its body and the script runs again. false when there is no such item.
bool chooseOffered(int n);
// The cancel of the open menu: slot 0 goes on at the CANCEL item's body, if there is one.
bool chooseCancel();

}  // namespace velt::script
