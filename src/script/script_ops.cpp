// Opening scripts into slots, jumps and calls between scripts, labels and line lookup.
#include "script/script_ops.h"

#include <algorithm>

#include "core/report.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "kit/encoding.h"
#include "script/slot.h"
#include "core/variables.h"

namespace velt::script {

using namespace velt::core;

CallStack callStack;

namespace {

ScriptLoader scriptLoader;

void report(const std::string& text) { reportError(kReportRuntime, text); }

bool validSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

}  // namespace

void setScriptLoader(ScriptLoader loader) { scriptLoader = std::move(loader); }

void resetCallStack() { callStack = CallStack{}; }

int savedBlockDepth() {
  if (callStack.depth <= 0) return 0;
  return callStack.frames[static_cast<size_t>(std::min(callStack.depth, kMaxCallDepth) - 1)].blockDepth;
}

int openScript(std::string_view name, int slot, bool optional) {
  const std::string upper = kit::upperCp932(name);
  if (validSlot(slot) && scriptLoader && scriptLoader(upper, slot)) {
    ScriptSlot& s = slots.slot[static_cast<size_t>(slot)];
    s.pc = 0;
    s.name = upper;
    return 0;
  }
  if (!optional) report(kit::toCp932(u8"スクリプト") + std::string(name) + kit::toCp932(u8"がない"));
  return 1;
}

int findLabel(int slot, std::string_view name) {
  if (!validSlot(slot)) return -1;
  const ScriptSlot& s = slots.slot[static_cast<size_t>(slot)];
  const auto it = s.labelIndex.find(kit::upperCp932(name));
  return it == s.labelIndex.end() ? -1 : it->second;
}

int jumpToScript(std::string_view text, bool call) {
  const size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  const bool hasLabel = colon != std::string_view::npos;
  const std::string_view label = hasLabel ? text.substr(colon + 1) : std::string_view{};

  // A new script starts without the colour filters of the old one.
  S(kFilterTone) = 0;
  S(kFilterNegative) = 0;
  S(kClicksDisabled) = 0;

  ScriptSlot& story = slots.slot[0];
  if (call) {
    // Deeper calls would overrun the stack; the call is refused and the script goes on.
    if (callStack.depth >= kMaxCallDepth) {
      report(kit::toCp932(u8"ネストエラーでコールできない"));
      return 1;
    }
    CallFrame& frame = callStack.frames[static_cast<size_t>(callStack.depth)];
    frame.scriptName = story.name;
    frame.resumePc = story.pc;
    frame.blockDepth = callStack.blockDepth;
    ++callStack.depth;
    S(kCallDepth) = callStack.depth;
  } else {
    callStack.depth = 0;
    callStack.blockDepth = 0;
  }

  if (openScript(name, 0) != 0) {
    if (call) {
      --callStack.depth;
      S(kCallDepth) = callStack.depth;
    }
    report(kit::toCp932(u8"スクリプト(") + std::string(name) + kit::toCp932(u8")がない"));
    return 1;
  }

  // A label the script lacks starts it from the top: scripts must define what they are
  // jumped to, so this is left silent.
  story.pc = 0;
  if (hasLabel) {
    const int i = findLabel(0, label);
    if (i >= 0) story.pc = story.labelOffsets[static_cast<size_t>(i)];
  }
  core::play.waitMode = 0;
  return 0;
}

int goToLabel(std::string_view name) {
  const int i = findLabel(0, name);
  if (i < 0) {
    report(kit::toCp932(u8"ラベル:") + std::string(name));
    return 1;
  }
  slots.slot[0].pc = slots.slot[0].labelOffsets[static_cast<size_t>(i)];
  return 0;
}

void findLine(int line) {
  ScriptSlot& s = slots.slot[0];
  const size_t size = std::min(s.code.size(), static_cast<size_t>(std::max(s.codeSize, 0)));
  const uint8_t* code = s.code.data();
  size_t pos = 0;
  // Records are line (2), length (1), payload; the code area ends with one byte 0.
  while (pos + 3 <= size) {
    const int recordLine = code[pos] | (code[pos + 1] << 8);
    const size_t next = pos + 3 + code[pos + 2];
    if (recordLine >= line || next > size) break;
    pos = next;
  }
  s.pc = static_cast<int>(pos);
}

}  // namespace velt::script
