// Run-time operations on script slots: open, jump and call, go to a label, find a line; the call stack.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace velt::script {

// Fills slot `slot` with the compiled image named `name` (upper-cased) and, for slot 0, sets
// slots.readMarkBase. Returns false when there is no such script or it cannot be read.
using ScriptLoader = std::function<bool(const std::string& name, int slot)>;
// Installs the loader; an empty one makes every script "not found" (the start value).
void setScriptLoader(ScriptLoader loader);

constexpr int kMaxCallDepth = 10;

struct CallFrame {
  std::string scriptName;  // the caller, to be loaded into slot 0 again on return
  int resumePc = 0;        // the record after the call
  int blockDepth = 0;      // the caller's block depth when it called
};

// Calls in progress and the block nesting of the running script. S800 mirrors `depth`
// when a call is pushed. Wiped: by a jump without call, and by resetCallStack().
struct CallStack {
  std::array<CallFrame, kMaxCallDepth> frames;
  int depth = 0;
  int blockDepth = 0;
};
extern CallStack callStack;
void resetCallStack();

// The block depth the current call level started at (0 when no call is in progress).
int savedBlockDepth();

// Loads `name` into `slot`: 0 on success (pc 0, name upper-cased), 1 when it is missing
// (reported unless `optional`; the slot keeps its pc and name).
int openScript(std::string_view name, int slot, bool optional = false);

// "NAME" or "NAME:LABEL" into slot 0. With `call` the running script is pushed to return
// to; without, the call stack and block depth are emptied. 0 on success, 1 on failure
// (reported; a pushed call is undone).
int jumpToScript(std::string_view text, bool call);

// Slot 0's pc to the label's offset: 0 found, 1 not found (reported).
int goToLabel(std::string_view name);

// Index of a label of `slot` by name ignoring letter case, or -1.
int findLabel(int slot, std::string_view name);

// Slot 0's pc to the first record whose line number is `line` or more (resuming a save).
void findLine(int line);

}  // namespace velt::script
