// The viewer's operations while it is not built, and its commands.
#include "viewer/viewer.h"

#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "script/interpreter.h"
#include "script/slot.h"

namespace velt::viewer {

using namespace velt::core;
using script::kEndOrdinary;
using script::kEndYield;
using script::Record;
using script::StepEnd;

// Each viewer operation is an empty stub, so the engine can call any of them, including the ones
// the handlers below use, and nothing changes.
void reset() {}
void loadDefinitions() {}
void openViewer(int) {}
void close() {}
void leaveReplay() {}
void registerSeen(const std::string&) {}
void update() {}
void click(int) {}
void wheel(int) {}

namespace {

// Reads a one-byte operand, saves `work` as the running slot's pc, hands the operand to openViewer
// and yields.
StepEnd opViewer(Record& r, int& work) {
  const int n = r.u8();
  script::slots.slot[static_cast<size_t>(r.slot)].pc = work;
  openViewer(n);
  return kEndYield;
}

// Only when S(kPlayContext) equals 2 does this request leaving the replay and yield; otherwise the
// command ends ordinarily and the script goes on.
StepEnd opReplayEnd(Record&, int&) {
  if (S(kPlayContext) != 2) return kEndOrdinary;
  request(kRequestLeaveReplay);
  return kEndYield;
}

}  // namespace

void registerCommands() {
  // The numbers 55 and 107 are the command codes these handlers take over in the interpreter.
  script::setCommandHandler(55, opViewer);
  script::setCommandHandler(107, opReplayEnd);
}

}  // namespace velt::viewer
