// Opening scripts, jumps and calls, labels and finding a record by its line number.
#include <gtest/gtest.h>

#include "support/test_support.h"

#include <map>
#include <string>
#include <vector>

#include "core/report.h"
#include "core/state.h"
#include "kit/encoding.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "core/variables.h"

using namespace velt::script;
using namespace velt::core;
namespace core = velt::core;
using velt::kit::toCp932;

namespace {

using velt::test::Reports;

// A record: line, payload length, payload.
void record(std::vector<uint8_t>& code, int line, std::vector<uint8_t> payload) {
  // The line number is stored low byte first, then the high byte; the payload length takes one
  // byte.
  code.push_back(static_cast<uint8_t>(line & 255));
  code.push_back(static_cast<uint8_t>(line >> 8));
  code.push_back(static_cast<uint8_t>(payload.size()));
  code.insert(code.end(), payload.begin(), payload.end());
}

ScriptSlot makeScript(std::vector<std::string> labels, std::vector<uint16_t> offsets) {
  ScriptSlot s;
  record(s.code, 0, {3});
  record(s.code, 1, {1, 0, 0});
  s.code.push_back(0);
  s.codeSize = static_cast<int>(s.code.size());
  s.labelNames = std::move(labels);
  // indexLabels runs on the names before the offsets and the count are filled in.
  indexLabels(s);
  for (size_t i = 0; i < offsets.size(); ++i) s.labelOffsets[i] = offsets[i];
  s.labelCount = static_cast<int>(offsets.size());
  s.strings = {"text"};
  return s;
}

class ScriptOps : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAllBanks();
    resetSlots();
    resetCallStack();
    core::play = core::Play{};
    library["MAIN"] = makeScript({"START", "Later"}, {0, 5});
    library["SUB"] = makeScript({}, {});
    // The loader records every name it is asked for, copies a library slot, and gives slot 0 read
    // mark base 77 so tests can see where the base came from.
    setScriptLoader([this](const std::string& name, int slot) {
      asked.push_back(name);
      auto it = library.find(name);
      if (it == library.end()) return false;
      slots.slot[static_cast<size_t>(slot)] = it->second;
      if (slot == 0) slots.readMarkBase = 77;
      return true;
    });
  }
  void TearDown() override { setScriptLoader(nullptr); }

  std::map<std::string, ScriptSlot> library;
  std::vector<std::string> asked;
};

}  // namespace

TEST_F(ScriptOps, OpenScriptLoadsByUpperCasedName) {
  EXPECT_EQ(openScript("main", 1), 0);
  EXPECT_EQ(asked, std::vector<std::string>{"MAIN"});
  EXPECT_EQ(slots.slot[1].name, "MAIN");
  EXPECT_EQ(slots.slot[1].pc, 0);
  EXPECT_EQ(slots.readMarkBase, -1);  // only slot 0 brings read marks
}

TEST_F(ScriptOps, OpenMissingScriptReportsAndKeepsTheSlot) {
  slots.slot[0].name = "OLD";
  slots.slot[0].pc = 12;
  Reports reports;
  // A missing script returns 1, leaves the slot's name and pc as they were and reports once.
  EXPECT_EQ(openScript("nothere", 0), 1);
  EXPECT_EQ(slots.slot[0].name, "OLD");
  EXPECT_EQ(slots.slot[0].pc, 12);
  ASSERT_EQ(reports.texts.size(), 1u);
  EXPECT_EQ(reports.texts[0], toCp932(u8"スクリプトnothereがない"));

  // Without a loader nothing is found.
  setScriptLoader(nullptr);
  EXPECT_EQ(openScript("MAIN", 0), 1);
}

TEST_F(ScriptOps, JumpWithLabel) {
  S(15) = S(26) = S(20) = 3;
  core::play.waitMode = 1;
  callStack.depth = 2;
  callStack.blockDepth = 4;
  Reports reports;
  // A jump clears S(15), S(26) and S(20), the wait mode and both call depths, and takes the read
  // mark base from the loader.
  EXPECT_EQ(jumpToScript("main:LATER", false), 0);
  EXPECT_EQ(slots.slot[0].name, "MAIN");
  EXPECT_EQ(slots.slot[0].pc, 5);  // labels are found ignoring letter case
  EXPECT_EQ(slots.readMarkBase, 77);
  EXPECT_EQ(S(15) + S(26) + S(20), 0);
  EXPECT_EQ(core::play.waitMode, 0);
  EXPECT_EQ(callStack.depth, 0);
  EXPECT_EQ(callStack.blockDepth, 0);

  // A label the script lacks starts it from the top, silently.
  EXPECT_EQ(jumpToScript("MAIN:NOWHERE", false), 0);
  EXPECT_EQ(slots.slot[0].pc, 0);
  EXPECT_TRUE(reports.texts.empty());
}

TEST_F(ScriptOps, CallPushesTheCallerAndFailureUndoesIt) {
  ASSERT_EQ(jumpToScript("MAIN", false), 0);
  slots.slot[0].pc = 9;
  callStack.blockDepth = 2;
  // A call pushes a frame holding the caller's name, pc and block depth; S(800) mirrors the depth
  // and savedBlockDepth returns the pushed 2.
  EXPECT_EQ(jumpToScript("SUB", true), 0);
  ASSERT_EQ(callStack.depth, 1);
  EXPECT_EQ(callStack.frames[0].scriptName, "MAIN");
  EXPECT_EQ(callStack.frames[0].resumePc, 9);
  EXPECT_EQ(callStack.frames[0].blockDepth, 2);
  EXPECT_EQ(S(800), 1);
  EXPECT_EQ(savedBlockDepth(), 2);
  EXPECT_EQ(slots.slot[0].name, "SUB");

  Reports reports;
  slots.slot[0].pc = 3;
  // A failed call reports twice, once with the plain name and once with it in parentheses, and
  // leaves depth, S(800), slot and pc as they were before the call.
  EXPECT_EQ(jumpToScript("GONE:X", true), 1);
  EXPECT_EQ(callStack.depth, 1);
  EXPECT_EQ(S(800), 1);
  EXPECT_EQ(slots.slot[0].name, "SUB");
  EXPECT_EQ(slots.slot[0].pc, 3);
  ASSERT_EQ(reports.texts.size(), 2u);
  EXPECT_EQ(reports.texts[0], toCp932(u8"スクリプトGONEがない"));
  EXPECT_EQ(reports.texts[1], toCp932(u8"スクリプト(GONE)がない"));
}

TEST_F(ScriptOps, CallsBeyondTheStackAreRefused) {
  ASSERT_EQ(jumpToScript("MAIN", false), 0);
  // kMaxCallDepth calls fill the stack exactly; the next is refused with a single report and no
  // change.
  for (int i = 0; i < kMaxCallDepth; ++i) ASSERT_EQ(jumpToScript("SUB", true), 0);
  EXPECT_EQ(callStack.depth, kMaxCallDepth);
  Reports reports;
  slots.slot[0].pc = 4;
  EXPECT_EQ(jumpToScript("MAIN", true), 1);
  EXPECT_EQ(callStack.depth, kMaxCallDepth);
  EXPECT_EQ(slots.slot[0].name, "SUB");
  EXPECT_EQ(slots.slot[0].pc, 4);
  EXPECT_EQ(reports.texts.size(), 1u);
  // A plain jump starts a new call tree.
  EXPECT_EQ(jumpToScript("MAIN", false), 0);
  EXPECT_EQ(callStack.depth, 0);
  EXPECT_EQ(savedBlockDepth(), 0);
}

TEST_F(ScriptOps, GoToLabel) {
  ASSERT_EQ(jumpToScript("MAIN", false), 0);
  Reports reports;
  // Labels match ignoring letter case; a missing label returns 1 with a report and leaves pc.
  EXPECT_EQ(goToLabel("later"), 0);
  EXPECT_EQ(slots.slot[0].pc, 5);
  EXPECT_EQ(goToLabel("MISSING"), 1);
  EXPECT_EQ(slots.slot[0].pc, 5);
  ASSERT_EQ(reports.texts.size(), 1u);
  EXPECT_EQ(reports.texts[0], toCp932(u8"ラベル:MISSING"));
}

TEST_F(ScriptOps, FindLine) {
  ScriptSlot& s = slots.slot[0];
  s = ScriptSlot{};
  record(s.code, 0, {3});            // at 0
  record(s.code, 1, {1, 0, 0});      // at 4: a message ...
  record(s.code, 1, {4});            // at 10: ... and its inserted page wait share line 1
  record(s.code, 3, {2, 1, 0});      // at 14
  s.code.push_back(0);               // end mark at 20
  s.codeSize = static_cast<int>(s.code.size());
  struct Case {
    int line, pc;
  };
  for (const Case c : {Case{0, 0}, Case{1, 4}, Case{2, 14}, Case{3, 14}, Case{4, 20}, Case{999, 20}}) {
    findLine(c.line);
    EXPECT_EQ(s.pc, c.pc) << c.line;
  }
}

TEST_F(ScriptOps, FindLineStopsAtARecordRunningPastTheCode) {
  ScriptSlot& s = slots.slot[0];
  s = ScriptSlot{};
  record(s.code, 0, {3});
  s.code.insert(s.code.end(), {1, 0, 200, 1});  // claims 200 bytes of payload
  s.codeSize = static_cast<int>(s.code.size());
  findLine(5);
  EXPECT_EQ(s.pc, 4);
  // A code size larger than the buffer is not trusted either.
  s.codeSize = 60000;
  // With codeSize 60000 over an 8-byte buffer, the scan still stops at 4.
  findLine(5);
  EXPECT_EQ(s.pc, 4);
}
