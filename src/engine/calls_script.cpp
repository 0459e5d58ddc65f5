// The spine's calls into the script subsystem: the interpreter, choices picked by headless
// runs, the game-state reset and what a state dump shows of the script.
#include "engine/calls.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "script/script_ops.h"
#include "script/slot.h"

namespace velt::engine::calls {

void fillDump(DumpInfo& d) {
  const script::ScriptSlot& s0 = script::slots.slot[0];
  d.scriptName = s0.name;
  d.pc = s0.pc;
  d.line = s0.currentLine;
  d.slot = 0;
  d.callDepth = script::callStack.depth;
  d.blockDepth = script::callStack.blockDepth;
}

void chooseItem(int) {}

void resetGameState() {
  applyLayoutPresets();
  applyDefaultTextColours();
}

// Nothing to run yet: yield so the frame ends.
int interpreterStep() { return 1; }

}  // namespace velt::engine::calls
