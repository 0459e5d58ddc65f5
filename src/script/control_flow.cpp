// Jumps, calls, returns, the sub-script slot, conditions, loops, blocks and choice blocks.
#include "script/control_flow.h"

#include <algorithm>

#include "core/report.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "kit/encoding.h"
#include "script/commands.h"
#include "script/expression.h"
#include "script/readmarks.h"
#include "script/script_ops.h"
#include "core/variables.h"

namespace velt::script {

using namespace velt::core;

namespace {

using core::play;

// Reports a runtime error and lets the script go on with the next record, unlike stopScript.
void report(const std::string& text) { reportError(kReportRuntime, text); }
// The Japanese messages are UTF-8 literals, converted to CP932 before being joined with script
// names.
std::string jp(const char8_t* utf8) { return kit::toCp932(utf8); }

// The usable code length: the smaller of the loaded bytes and the declared codeSize, with a
// negative codeSize counted as 0. For example, 500 loaded bytes with a codeSize of 520 gives 500.
int codeSize(const ScriptSlot& s) {
  return static_cast<int>(std::min(s.code.size(), static_cast<size_t>(std::max(s.codeSize, 0))));
}

// The block depth and its mirror move together, so a save always stores the depth the
// script is really at.
void setBlockDepth(int depth) {
  callStack.blockDepth = depth;
  S(kBlockDepth) = depth;
}

// Record lines are zero-based, so one is added for the message.
std::string where(const Record& r) {
  return r.s->name + " (record at " + std::to_string(r.start) + ", line " + std::to_string(r.line + 1) + ")";
}

// A position a record sends the script to must lie inside the code.
bool validTarget(const Record& r, int target, const char* what) {
  // A target equal to the code size is refused as well, since no record can start there.
  if (target >= 0 && target < codeSize(*r.s)) return true;
  stopScript(where(r) + ": " + what + " " + std::to_string(target) + " lies outside the code");
  return false;
}

// ---- jumps and calls ----

StepEnd opJump(Record& r, int& work) {
  // The first byte is JMP's 0 or CHAIN's 1. Only JMP asks for a picture refresh.
  const int kind = r.u8();
  const std::string text = r.readStr();
  if (!r.ok) return kEndOrdinary;
  if (kind == 0) request(kRequestPictureRefresh);
  // In play context 2 the jump is not followed: the replay is left instead and the step yields.
  if (S(kPlayContext) == 2) {
    request(kRequestLeaveReplay);
    return kEndYield;
  }
  // Only when jumpToScript returns 0 and the record runs in slot 0 does the step carry on from the
  // new script's pc.
  if (jumpToScript(text, false) == 0 && r.slot == 0) work = slots.slot[0].pc;
  core::applyLayoutPresets();
  return kEndOrdinary;
}

StepEnd opCall(Record& r, int& work) {
  const std::string text = r.readStr();
  if (!r.ok) return kEndOrdinary;
  // Slot 0's pc is brought up to date before jumpToScript runs, so it holds the position after
  // this CALL.
  if (r.slot == 0) slots.slot[0].pc = work;
  if (jumpToScript(text, true) == 0 && r.slot == 0) work = slots.slot[0].pc;
  core::applyLayoutPresets();
  return kEndOrdinary;
}

StepEnd opGo(Record& r, int& work) {
  const std::string label = r.readStr();
  if (!r.ok) return kEndOrdinary;
  // Labels are looked up in the record's own slot. A missing label is reported, and the script
  // continues with the next record.
  const int i = findLabel(r.slot, label);
  if (i < 0) {
    report(jp(u8"ラベル:") + label);
    return kEndOrdinary;
  }
  work = r.s->labelOffsets[static_cast<size_t>(i)];
  // A GO can leave blocks without passing their close records, so the depth is reset to
  // savedBlockDepth() rather than kept.
  setBlockDepth(savedBlockDepth());
  return kEndOrdinary;
}

StepEnd opReturn(Record&, int& work) {
  // Inside a sub-script, RETURN only ends the sub-script: the call stack is not touched.
  if (S(kSubScript) != 0) {
    interp.subScriptName.clear();
    S(kSubScript) = 0;
    return kEndZero;
  }
  if (callStack.depth == 1 && S(kPlayContext) == 2) {
    request(kRequestLeaveReplay);
    return kEndYield;
  }
  interp.saveThumbnail.clear();
  // A depth of 0 leaves no frame to pop.
  if (callStack.depth <= 0) {
    stopScript(jp(u8"ネストエラーでリターンできない"));
    return kEndStopped;
  }
  // The depth is clamped to kMaxCallDepth, so a depth of 5 reads frames[4], and deeper calls reuse
  // the last frame.
  const CallFrame frame = callStack.frames[static_cast<size_t>(std::min(callStack.depth, kMaxCallDepth) - 1)];
  setBlockDepth(frame.blockDepth);
  --callStack.depth;
  S(kCallDepth) = callStack.depth;
  // The caller's script is reopened in slot 0 first. Its pc is then set to the stored resume
  // position, and the step yields so the next step starts there.
  if (openScript(frame.scriptName, 0) != 0) {
    stopScript(jp(u8"スクリプト(") + frame.scriptName + jp(u8")がない"));
    return kEndStopped;
  }
  slots.slot[0].pc = frame.resumePc;
  work = frame.resumePc;
  return kEndYield;
}

StepEnd opCall2(Record& r, int& work) {
  const std::string text = r.readStr();
  if (!r.ok) return kEndOrdinary;
  if (r.slot != 0) {
    // Slot 1 is already busy: a sub-script cannot start another one.
    report(where(r) + ": CALL2 inside a sub-script");
    return kEndOrdinary;
  }
  slots.slot[0].pc = work;
  // The text is "NAME" or "NAME:LABEL", split at the first colon. With "EVENT:START", EVENT opens
  // in slot 1 at label START. An unknown label silently starts it at 0.
  const size_t colon = text.find(':');
  const std::string name = text.substr(0, colon);
  if (openScript(name, 1) != 0) {
    report(jp(u8"スクリプト(") + name + jp(u8")がない"));
    interp.subScriptName.clear();
    return kEndZero;
  }
  ScriptSlot& sub = slots.slot[1];
  sub.pc = 0;
  if (colon != std::string::npos) {
    const int i = findLabel(1, text.substr(colon + 1));
    if (i >= 0) sub.pc = sub.labelOffsets[static_cast<size_t>(i)];
  }
  interp.subScriptName = kit::upperCp932(name);
  S(kSubScript) = 1;
  return kEndZero;
}

// ---- blocks ----

StepEnd opBlockOpen(Record& r, int& work) {
  // The block kind byte is not needed when opening a block.
  r.u8();
  const int after = r.u16();
  if (!r.ok) return kEndOrdinary;
  // A false condition (ifState 1) skips the whole block and sets ifState 2. A following ELSE then
  // turns 2 into 0 and runs its block; after a true IF (0), ELSE gives 1 and its block is skipped.
  if (interp.ifState == 1) {
    if (!validTarget(r, after, "block end")) return kEndStopped;
    work = after;
    interp.ifState = 2;
    return kEndOrdinary;
  }
  // The depth also indexes interp.choices, which has kChoiceLevels entries, so one level below
  // that count is the deepest allowed.
  if (callStack.blockDepth >= kChoiceLevels - 1) {
    stopScript(where(r) + ": blocks nested too deep");
    return kEndStopped;
  }
  setBlockDepth(callStack.blockDepth + 1);
  return kEndOrdinary;
}

StepEnd opBlockClose(Record& r, int& work) {
  const int kind = r.u8();
  const int target = r.u16();
  if (!r.ok) return kEndOrdinary;
  // A close record with no open block stops the script rather than letting the depth go negative.
  if (callStack.blockDepth < 1) {
    stopScript(jp(u8"ブロックネストエラー。停止します。"));
    return kEndStopped;
  }
  setBlockDepth(callStack.blockDepth - 1);
  // Only a loop block jumps back to its start, where the LOOP condition is tested again. Other
  // kinds fall through.
  if (kind == kBlockLoop) {
    if (!validTarget(r, target, "loop start")) return kEndStopped;
    work = target;
  }
  return kEndOrdinary;
}

// Item record reached inside a body, or BREAK: on to the choice block's close record.
StepEnd opLeaveChoice(Record& r, int& work) {
  const int depth = callStack.blockDepth;
  // The close position of the choice block at the current depth. A value of 0 or less means no
  // choice block is open there.
  const int end = depth >= 1 && depth < kChoiceLevels ? interp.choices[static_cast<size_t>(depth)].endPos : 0;
  if (end <= 0) {
    stopScript(where(r) + ": a choice item or BREAK outside a choice block");
    return kEndStopped;
  }
  if (!validTarget(r, end, "choice end")) return kEndStopped;
  work = end;
  return kEndOrdinary;
}

// ---- choice blocks ----

StepEnd opChoiceHeader(Record& r, int& work) {
  int v = 0;
  std::string mapName;
  // Leading operand by header kind: SELECT has an int16 variable code (-1 for none), CJMP a uint16
  // one (0xFFFF for none), CLICKMAP a map name, and SWITCH nothing.
  if (r.opcode == kOpSelect) {
    const int code = r.i16();
    if (code != -1 && r.ok) v = readVar(code);
  } else if (r.opcode == kOpCjmp) {
    const int code = r.u16();
    // CJMP shifts the value by one, so a variable holding 2 gives v = 3, which picks item 3.
    if (code != 0xFFFF && r.ok) v = readVar(code) + 1;
  } else if (r.opcode == kOpClickMap) {
    mapName = r.str(r.u16());
  }
  const int n = r.u8();
  if (!r.ok) return kEndOrdinary;
  // Checked before any item position is read, since itemPos and bodies hold at most
  // kMaxChoiceItems entries.
  if (n > kMaxChoiceItems) {
    stopScript(where(r) + ": a choice block of " + std::to_string(n) + " items (at most 20)");
    return kEndStopped;
  }
  int itemPos[kMaxChoiceItems];
  for (int k = 0; k < n; ++k) itemPos[k] = r.u16();
  const int end = r.u16();
  if (!r.ok) return kEndOrdinary;
  if (!validTarget(r, end, "choice end")) return kEndStopped;
  if (callStack.blockDepth >= kChoiceLevels - 1) {
    stopScript(where(r) + ": blocks nested too deep");
    return kEndStopped;
  }
  setBlockDepth(callStack.blockDepth + 1);
  ChoiceLevel& level = interp.choices[static_cast<size_t>(callStack.blockDepth)];
  level = ChoiceLevel{};

  int bodies[kMaxChoiceItems];
  int firstTrue = -1;
  const int size = codeSize(*r.s);
  for (int k = 0; k < n; ++k) {
    // Read the item record the table points at: header, opcode 10, text, condition.
    const int at = itemPos[k];
    if (at < 0 || at + 4 > size || r.s->code[static_cast<size_t>(at) + 3] != kOpChoiceItem ||
        at + 3 + r.s->code[static_cast<size_t>(at) + 2] > size) {
      stopScript(where(r) + ": choice item " + std::to_string(k + 1) + " is not an item record");
      return kEndStopped;
    }
    Record item;
    item.slot = r.slot;
    item.s = r.s;
    item.start = at;
    item.line = r.s->code[static_cast<size_t>(at)] | (r.s->code[static_cast<size_t>(at) + 1] << 8);
    item.end = static_cast<size_t>(at) + 3 + r.s->code[static_cast<size_t>(at) + 2];
    item.pos = static_cast<size_t>(at) + 4;
    const std::string itemText = item.readStr();
    bodies[k] = static_cast<int>(item.end);
    bool offered = true;
    // An item with no condition (the record ends, or starts its condition with kExprEnd) is always
    // offered.
    if (item.ok && item.pos < item.end && r.s->code[item.pos] != kExprEnd)
      offered = item.eval(kEvalCondition) != 0;
    if (!item.ok) {
      stopScript(where(r) + ": choice item " + std::to_string(k + 1) + " is broken");
      return kEndStopped;
    }
    if (!offered) {
      level.enabled[static_cast<size_t>(k)] = 0;
      continue;
    }
    // firstTrue is taken before the CANCEL test, so a SWITCH can run a CANCEL item's body.
    if (firstTrue < 0) firstTrue = k;
    // A CANCEL item is not shown in the menu; its body becomes the cancel target. With several
    // such items, the last one wins.
    if (kit::upperCp932(itemText) == "CANCEL") {
      level.enabled[static_cast<size_t>(k)] = 0;
      level.cancelTarget = bodies[k];
      continue;
    }
    level.enabled[static_cast<size_t>(k)] = 1;
    // Texts and bodies are packed by offered count. With items A (false), B and C, the menu shows
    // B and C, and choosing 2 resumes at C's body.
    level.texts[static_cast<size_t>(level.offered)] = itemText;
    level.bodies[static_cast<size_t>(level.offered)] = bodies[k];
    ++level.offered;
  }
  level.endPos = end;

  ScriptSlot& slot = slots.slot[static_cast<size_t>(r.slot)];
  if (r.opcode == kOpSwitch) {
    // SWITCH runs the first offered item's body, or jumps to the end when none is offered.
    slot.pc = firstTrue >= 0 ? bodies[firstTrue] : end;
    return kEndZero;
  }
  // A nonzero v picks bodies[v - 1] by item number, disabled items included, without a menu. For
  // SELECT a value of 0 opens the menu, while for CJMP a value of 0 picks item 1.
  if ((r.opcode == kOpSelect || r.opcode == kOpCjmp) && v != 0) {
    if (v < 1 || v > n) {
      // A value naming no item runs none of them.
      report(where(r) + ": choice value " + std::to_string(r.opcode == kOpCjmp ? v - 1 : v) +
             " names no item");
      slot.pc = end;
      return kEndZero;
    }
    slot.pc = bodies[v - 1];
    return kEndZero;
  }
  (void)work;
  // The menu opens between steps; until it is picked from, the story waits in its mode.
  if (r.opcode == kOpClickMap) {
    play.gameMode = kModeClickMap;
    request(kRequestClickMap, mapName);
  } else {
    play.gameMode = kModeChoice;
    request(kRequestChoiceMenu);
  }
  return kEndYield;
}

}  // namespace

namespace {

StepEnd runFlowRecord(Record& r, int& work) {
  switch (r.opcode) {
    case kOpBlockOpen: return opBlockOpen(r, work);
    case kOpBlockClose: return opBlockClose(r, work);
    case kOpChoiceItem:
    // Opcode 67 is BREAK. An item record reached by running off the end of a body also leaves the
    // block.
    case 67: return opLeaveChoice(r, work);
    case 26: return opJump(r, work);
    case 27: return opCall(r, work);
    case 28: return opGo(r, work);
    case 29:
    case 41:
      // IF (29) and LOOP (41) set ifState 0 when true and 1 when false. The block open record that
      // follows reads this state.
      interp.ifState = r.eval(kEvalCondition) != 0 ? 0 : 1;
      return kEndOrdinary;
    case 30:
      interp.ifState = interp.ifState == 2 ? 0 : 1;
      return kEndOrdinary;
    case 31: return opReturn(r, work);
    case 32:
      // STOP (32) turns skipping off, both in play and in its system-variable mirror, and yields.
      play.skipOn = 0;
      S(kSkipMirror) = 0;
      return kEndYield;
    case kOpSelect:
    case kOpClickMap:
    case kOpSwitch:
    case kOpCjmp: return opChoiceHeader(r, work);
    // Opcodes 40, 49, 50, 89 and 108 are GAMEINIT, GAMECLR, EXITGAME, MEMCLR and CALL2.
    case 40:
      resetGameBanks();
      request(kRequestNewGame);
      return kEndOrdinary;
    case 49:
      setEFlag(999);
      request(kRequestBackToTitle);
      return kEndYield;
    case 50:
      request(kRequestExitPanel);
      return kEndYield;
    case 89:
      request(kRequestPictureRefresh);
      return kEndOrdinary;
    case 108: return opCall2(r, work);
    default: return kEndOrdinary;
  }
}

}  // namespace

// Every opcode listed here goes to runFlowRecord's switch. An opcode listed here without a case
// would silently do nothing through the default branch.
void registerFlowCommands() {
  for (int op : {int(kOpBlockOpen), int(kOpBlockClose), int(kOpChoiceItem), 26, 27, 28, 29, 30, 31, 32,
                 int(kOpSelect), int(kOpClickMap), 40, 41, int(kOpSwitch), 49, 50, int(kOpCjmp), 67, 89, 108})
    setCommandHandler(op, runFlowRecord);
}


// Returns nothing unless a choice menu or click map is waiting. Only the offered texts are
// returned, in menu order.
std::vector<std::string> offeredChoices() {
  const int mode = play.gameMode;
  if (mode != core::kModeChoice && mode != core::kModeClickMap) return {};
  const int depth = callStack.blockDepth;
  if (depth < 1 || depth >= kChoiceLevels) return {};
  const ChoiceLevel& level = interp.choices[static_cast<size_t>(depth)];
  return {level.texts.begin(), level.texts.begin() + std::clamp(level.offered, 0, kMaxChoiceItems)};
}

namespace {

bool resumeAt(int body) {
  // While a sub-script runs, the choice belongs to slot 1, so that slot is resumed.
  ScriptSlot& slot = slots.slot[S(kSubScript) != 0 ? 1 : 0];
  slot.pc = body;
  play.gameMode = core::kModeScript;
  return true;
}

}  // namespace

// n is 1-based among the offered items, not among all items of the block.
bool chooseOffered(int n) {
  const std::vector<std::string> items = offeredChoices();
  if (n < 1 || n > static_cast<int>(items.size())) return false;
  return resumeAt(interp.choices[static_cast<size_t>(callStack.blockDepth)].bodies[static_cast<size_t>(n - 1)]);
}

bool chooseCancel() {
  const int mode = play.gameMode;
  const int depth = callStack.blockDepth;
  if ((mode != core::kModeChoice && mode != core::kModeClickMap) || depth < 1 || depth >= kChoiceLevels)
    return false;
  const int target = interp.choices[static_cast<size_t>(depth)].cancelTarget;
  // A cancel target of 0 means the block has no CANCEL item, and false is returned.
  return target > 0 && resumeAt(target);
}

}  // namespace velt::script
