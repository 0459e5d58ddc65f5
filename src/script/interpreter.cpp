// The interpreter's step: refusal rules, reading one record, the handler table, and the
// interpreter's own commands.
#include "script/interpreter.h"

#include <algorithm>
#include <vector>

#include "core/report.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/expression.h"
#include "script/readmarks.h"

namespace velt::script {

using namespace velt::core;

// The one interpreter state, shared by stepScript and every command handler.
Interpreter interp;

// Value-initialises everything, including every choice level and every watch entry.
void resetInterpreter() { interp = Interpreter{}; }

void emptyStateStrings() {
  interp.message.clear();
  interp.speaker.clear();
  interp.voice.clear();
  interp.bgVoice.clear();
}

// Only reports and changes gameMode; the slot's pc is not touched.
void stopScript(const std::string& reason) {
  reportError(kReportRuntime, reason);
  core::play.gameMode = core::kModeNone;
}

// ---- reading operands ----

int Record::u8() {
  // Once ok is false, every later read gives 0 without moving pos. A handler can therefore read
  // all its operands and check ok once at the end, as opReadFlag does. Multi-byte operands are
  // little-endian.
  if (!ok || pos + 1 > end) {
    ok = false;
    return 0;
  }
  return s->code[pos++];
}

int Record::u16() {
  if (!ok || pos + 2 > end) {
    ok = false;
    return 0;
  }
  const int v = s->code[pos] | (s->code[pos + 1] << 8);
  pos += 2;
  return v;
}

// Sign-extends the value, so 0xFFFF becomes -1, which readStr turns into "".
int Record::i16() { return static_cast<int16_t>(static_cast<uint16_t>(u16())); }

int32_t Record::i32() {
  if (!ok || pos + 4 > end) {
    ok = false;
    return 0;
  }
  const uint32_t v = uint32_t(s->code[pos]) | (uint32_t(s->code[pos + 1]) << 8) |
                     (uint32_t(s->code[pos + 2]) << 16) | (uint32_t(s->code[pos + 3]) << 24);
  pos += 4;
  return static_cast<int32_t>(v);
}

// A negative index gives "" and leaves ok set; only an index past the table fails the read.
std::string Record::str(int index) {
  if (!ok || index < 0) return {};
  if (static_cast<size_t>(index) >= s->strings.size()) {
    ok = false;
    return {};
  }
  return s->strings[static_cast<size_t>(index)];
}

int Record::eval(int mode) {
  if (!ok) return 0;
  if (pos >= end) {
    ok = false;
    return 0;
  }
  // The evaluator stays inside the record: it is given the record's end as the code's end.
  size_t p = pos;
  // Passing end as the size keeps the evaluator from reading into the next record. p comes back
  // just after the expression's end mark.
  const int v = evaluateExpression(s->code.data(), end, p, mode);
  pos = p;
  return v;
}

namespace {

// Wiped by clearCommandHandlers (a new engine life registers them again).
struct HandlerTable {
  // Indexed by opcode. byMode holds one table per gameMode 0..15 and is looked up before any.
  std::array<CommandHandler, 256> any{};
  std::array<std::array<CommandHandler, 256>, 16> byMode{};
  std::vector<bool (*)()> holds;
};
HandlerTable handlers;

}  // namespace

// Opcodes outside 0..255 are ignored without a report. Passing nullptr clears a handler; a later
// call for the same opcode replaces the earlier one.
void setCommandHandler(int opcode, CommandHandler handler) {
  if (opcode >= 0 && opcode < 256) handlers.any[static_cast<size_t>(opcode)] = handler;
}

void setModeCommandHandler(int mode, int opcode, CommandHandler handler) {
  if (mode >= 0 && mode < 16 && opcode >= 0 && opcode < 256)
    handlers.byMode[static_cast<size_t>(mode)][static_cast<size_t>(opcode)] = handler;
}

void clearCommandHandlers() {
  handlers.any.fill(nullptr);
  for (auto& m : handlers.byMode) m.fill(nullptr);
}

// The same check is added only once, so registering it twice does not run it twice per step.
void addStepHold(bool (*holds)()) {
  if (std::find(handlers.holds.begin(), handlers.holds.end(), holds) == handlers.holds.end())
    handlers.holds.push_back(holds);
}

void clearStepHolds() { handlers.holds.clear(); }

bool skipping() { return play.skipOn != 0; }

void setAutoCountdown(int c) {
  // Auto mode waits longer for longer text. With c = 30 and autoUnit 2 the countdown is (2 + 5) *
  // 3 = 21. When autoUnit is 0 the countdown keeps its old value.
  if (play.autoUnit != 0) play.autoCountdown = (c / 15 + 5) * (play.autoUnit + 1);
}

std::string describe(const Record& r, const char* what) {
  return r.s->name + ": " + what + " (record at " + std::to_string(r.start) + ", line " +
         std::to_string(r.line + 1) + ")";
}

namespace {

StepEnd runRecord(Record& r, int& work) {
  const int mode = play.gameMode;
  if (mode >= 0 && mode < 16) {
    // A handler for the current gameMode takes the opcode before the general table.
    if (CommandHandler h = handlers.byMode[static_cast<size_t>(mode)][static_cast<size_t>(r.opcode)])
      return h(r, work);
  }
  if (CommandHandler h = handlers.any[static_cast<size_t>(r.opcode)]) return h(r, work);
  // Records without work of their own (no-ops, XFADE, DICT, unknown opcodes).
  return kEndOrdinary;
}

// ---- the interpreter's own commands ----

StepEnd opStepGrant(Record&, int&) {
  play.stepGrant = 1;
  return kEndOrdinary;
}
StepEnd opNothing(Record&, int&) { return kEndOrdinary; }
StepEnd opYield(Record&, int&) { return kEndYield; }
StepEnd opAssign(Record& r, int&) {
  r.eval(kEvalStatement);
  return kEndOrdinary;
}
StepEnd opLabel(Record& r, int&) {
  r.u8();
  return kEndOrdinary;
}
StepEnd opUnknownCommand(Record& r, int&) {
  r.u16();
  return kEndOrdinary;
}
StepEnd opWait(Record& r, int&) {  // WAIT
  const int ms = r.i16();
  // Sleeps only when neither skip mode nor fast pictures is on, or when effects are kept during
  // skip. The record yields the frame in every case.
  if ((!skipping() && G(kFastPictures) == 0) || S(kEffectsInSkip) != 0) play.sleepMs = ms;
  return kEndYield;
}
StepEnd opDebug(Record& r, int&) {
  interp.debugFlag = r.u8();
  return kEndOrdinary;
}
StepEnd opWatch(Record& r, int&) {
  const int n = r.u8();
  // 255 turns watching on and 254 turns it off. Any other n is followed by a variable code, stored
  // as code + 1 so that 0 keeps meaning unused. An n of kWatchEntries or more is read but dropped.
  if (n == 255) {
    interp.watchOn = 1;
  } else if (n == 254) {
    interp.watchOn = 0;
  } else {
    const int code = r.u16();
    if (r.ok && n < kWatchEntries) interp.watch[static_cast<size_t>(n)] = code + 1;
  }
  return kEndOrdinary;
}
StepEnd opStepStop(Record&, int&) {
  // Takes back the grant set by comment records (opStepGrant) and ends the frame.
  play.stepGrant = 0;
  return kEndYield;
}
StepEnd opReadFlag(Record& r, int&) {
  const int mode = r.u8();
  const int first = r.i32(), last = r.i32();
  if (r.ok) readFlag(mode, first, last);
  return kEndOrdinary;
}
StepEnd opSeenFlag(Record& r, int&) {
  const int mode = r.u8();
  std::string first = r.readStr(), last = r.readStr();
  if (r.ok) seenFlag(mode, first, last);
  return kEndOrdinary;
}
StepEnd opLayoutValues(Record& r, int&) {
  const int mode = r.u8();
  // Mode 3 reads no further operands.
  if (mode == 3) {
    applyLayoutPresets();
    return kEndOrdinary;
  }
  const int n = r.u8();
  std::vector<int> values;
  for (int i = 0; i < n && r.ok; ++i) values.push_back(r.i16());
  if (!r.ok) return kEndOrdinary;
  // Modes 0 and 1 shift their block by t = n(n-1)/2. In mode 0 with n = 3, t = 3, so S73..S75 are
  // written. Any other mode starts at S170 with no shift. A value of 32767 leaves its variable
  // unchanged.
  const int t = n * (n - 1) / 2;
  for (int i = 0; i < n; ++i) {
    if (values[static_cast<size_t>(i)] == 32767) continue;
    const int number = mode == 0 ? 70 + t + i : mode == 1 ? 55 + t + i : 170 + i;
    writeVar(kCodeS + number, values[static_cast<size_t>(i)]);
  }
  return kEndOrdinary;
}

}  // namespace

void registerCommands() {
  setCommandHandler(kOpComment, opStepGrant);
  setCommandHandler(kOpEmptyLine, opNothing);
  setCommandHandler(kOpAssign, opAssign);
  setCommandHandler(kOpLabel, opLabel);
  setCommandHandler(kOpUnknownCommand, opUnknownCommand);
  setCommandHandler(38, opWait);
  setCommandHandler(47, opYield);
  setCommandHandler(48, opDebug);
  setCommandHandler(57, opWatch);
  setCommandHandler(66, opYield);
  setCommandHandler(72, opStepStop);
  setCommandHandler(78, opYield);
  setCommandHandler(102, opReadFlag);
  setCommandHandler(103, opSeenFlag);
  setCommandHandler(104, opLayoutValues);
  // Registered last, so for any opcode registered in both, the flow handler wins.
  registerFlowCommands();
}

int stepScript(int slotNo) {
  // While the sub-script flag is set, slot 1 runs whatever slot was asked for.
  if (S(kSubScript) != 0) slotNo = 1;
  if (slotNo < 0 || slotNo >= kSlotCount) return 1;

  // Refusals: the script does not move while something else holds the story.
  if (play.waitMode != 0 && play.gameMode != core::kModeRoll) return 1;
  for (bool (*holds)() : handlers.holds)
    if (holds()) return 1;

  ScriptSlot& s = slots.slot[static_cast<size_t>(slotNo)];
  // The smaller of the vector size and codeSize, so a stale codeSize never lets reads leave the
  // vector.
  const size_t size = std::min(s.code.size(), static_cast<size_t>(std::max(s.codeSize, 0)));
  Record r;
  r.slot = slotNo;
  r.s = &s;
  r.start = s.pc;
  if (s.pc < 0 || static_cast<size_t>(s.pc) + 3 > size) {
    stopScript(describe(r, "the script runs past the end of its code"));
    return 1;
  }
  const size_t pc = static_cast<size_t>(s.pc);
  r.line = s.code[pc] | (s.code[pc + 1] << 8);
  const size_t length = s.code[pc + 2];
  s.currentLine = r.line;
  // Published before the handler runs, so a handler sees the position of its own record.
  S(kRecordPos) = s.pc;
  if (pc + 3 + length > size) {
    stopScript(describe(r, "a record reaches past the end of the code"));
    return 1;
  }
  r.next = static_cast<int>(pc + 3 + length);
  // An empty payload runs as kOpNop.
  r.opcode = length > 0 ? static_cast<int>(s.code[pc + 3]) : static_cast<int>(kOpNop);
  r.pos = pc + 4;
  r.end = pc + 3 + length;

  // A pending skip passes over exactly one record. A block open is left to its handler, which
  // decides how much to skip. A skipped record lets the run go on at once.
  if (interp.ifState == 1 && r.opcode != kOpBlockOpen) {
    interp.ifState = 0;
    s.pc = r.next;
    return 0;
  }

  // The handler may move this; left alone it is the next record.
  int work = r.next;
  const StepEnd end = runRecord(r, work);
  // Checked after the handler, so whatever the handler did before the bad read still stands.
  if (!r.ok) {
    stopScript(describe(r, "a broken record (operands past the record or the string table)"));
    return 1;
  }
  switch (end) {
    case kEndOrdinary:
      play.justLoaded = 0;
      slots.slot[static_cast<size_t>(slotNo)].pc = work;
      // In step mode every ordinary record ends the frame.
      return S(kStepMode) != 0 ? 1 : 0;
    case kEndYield:
      slots.slot[static_cast<size_t>(slotNo)].pc = work;
      return 1;
    // Neither of these writes pc; the slot stays where the handler left it.
    case kEndZero:
      return 0;
    case kEndStopped:
      return 1;
  }
  return 1;
}

}  // namespace velt::script
