// The spine's calls into the script subsystem: the interpreter, choices picked by headless
// runs, the game-state reset and what a state dump shows of the script.
#include "engine/calls.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "graphics/graphics.h"
#include "kit/kit.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "script/variables.h"

namespace velt::engine::calls {

// The headless clock stands still inside a frame, so the 12 ms budget of the frame loop
// never runs out there: a frame instead runs at most this many records, after which the
// step yields until the next frame. Runs stay deterministic and a script that never
// yields still lets frames (and input lines, dumps, shots) come.
constexpr int kHeadlessRecordsPerFrame = 20000;

void fillDump(DumpInfo& d) {
  const int running = script::S(852) != 0 ? 1 : 0;
  const script::ScriptSlot& s = script::slots.slot[static_cast<size_t>(running)];
  d.scriptName = s.name;
  d.pc = s.pc;
  d.line = s.currentLine;
  d.slot = running;
  d.callDepth = script::callStack.depth;
  d.blockDepth = script::callStack.blockDepth;
  d.message = script::interp.message;
  d.speaker = script::interp.speaker;
  d.voice = script::interp.voice;
  d.background = graphics::layers.bg.name;
  for (size_t i = 0; i < d.sprites.size(); ++i)
    d.sprites[i] = static_cast<int>(i) < graphics::layers.layoutCount ? graphics::layers.sprites[i].name : "";
  d.choices = script::offeredChoices();
}

// The texts the interpreter keeps for the window, the backlog and saving start afresh.
void emptyStateStrings() {
  script::interp.message.clear();
  script::interp.speaker.clear();
  script::interp.voice.clear();
  script::interp.bgVoice.clear();
}

void chooseItem(int n) {
  // "choose 0" (or any text that is not a number) takes the cancel branch.
  const bool done = n == 0 ? script::chooseCancel() : script::chooseOffered(n);
  if (!done) reportError(kReportRuntime, "choose " + std::to_string(n) + ": no such item in an open menu");
}

void resetGameState() {
  script::resetInterpreter();
  applyLayoutPresets();
  applyDefaultTextColours();
}

int interpreterStep() {
  if (kit::headless()) {
    script::Interpreter& in = script::interp;
    if (in.stepFrame != process.frameCount) {
      in.stepFrame = process.frameCount;
      in.stepsThisFrame = 0;
    }
    if (++in.stepsThisFrame > kHeadlessRecordsPerFrame) return 1;
  }
  return script::stepScript(0);
}

}  // namespace velt::engine::calls
