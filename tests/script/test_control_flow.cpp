// Control flow: jumps, calls, returns, the sub-script slot, blocks, loops and choice blocks.
#include "test_interpreter_fixture.h"

namespace velt::script::testing {
namespace {

using core::play;

// Story supplies add, start, step and runToWait, plus the shared slots, call stack and variables
// that the tests inspect.
class Flow : public Story {};

TEST_F(Flow, JmpRunsTheNewScriptAtOnceAndForgetsCalls) {
  add("B", "!V2=V1\n=\n");
  start("A", "!V1=4\n@JMP B\n!V9=1\n");
  callStack.depth = 3;  // a jump without call starts a new call tree
  step();
  EXPECT_EQ(step(), 0);  // ordinary end: the new script's first record may run this frame
  EXPECT_EQ(slots.slot[0].name, "B");
  EXPECT_EQ(callStack.depth, 0);
  runToWait();
  // V2 reading 4 shows that B ran with the variables A had set. V9 staying 0 shows that the line
  // after the jump never ran.
  EXPECT_EQ(V(2), 4);
  EXPECT_EQ(V(9), 0);
}

// A jump to an unknown script is reported by name, the next line runs, and the game stays in
// script mode.
TEST_F(Flow, JmpToAMissingScriptGoesOn) {
  start("A", "@JMP NOWHERE\n!V1=1\n=\n");
  runToWait();
  EXPECT_EQ(V(1), 1);
  EXPECT_TRUE(reported("NOWHERE"));
  EXPECT_EQ(play.gameMode, core::kModeScript);
}

// Starting at :THERE skips B's lines above the label, so V1 stays 0.
TEST_F(Flow, JmpWithLabel) {
  add("B", "!V1=1\n:THERE\n!V2=2\n=\n");
  start("A", "@JMP B:THERE\n");
  runToWait();
  EXPECT_EQ(V(1), 0);
  EXPECT_EQ(V(2), 2);
}

// In these tests S800 reads the call depth and S801 the block depth. A opens one block and calls
// B, which opens two more and returns from inside them. V3 reading 1 shows the return restored the
// caller's block depth, and V4 reading 0 shows the block then closed normally.
TEST_F(Flow, CallAndReturnRestoreTheBlockDepth) {
  add("B", "{\n{\n!V2=S800\n@RETURN\n}\n}\n");
  start("A", "!V1=1\n{\n@CALL B\n!V3=S801\n}\n!V4=S801\n=\n");
  runToWait();
  EXPECT_EQ(V(2), 1);
  EXPECT_EQ(V(3), 1);  // back in the caller's block
  EXPECT_EQ(V(4), 0);
  EXPECT_EQ(callStack.depth, 0);
  EXPECT_EQ(callStack.blockDepth, 0);
  EXPECT_EQ(play.gameMode, core::kModeScript);
}

// The first step runs the call and returns 0. The second runs B's return and yields with 1, with
// slot 0 back on A. The third runs A's next line.
TEST_F(Flow, ReturnYields) {
  add("B", "@RETURN\n");
  start("A", "@CALL B\n!V1=1\n");
  EXPECT_EQ(step(), 0);
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(slots.slot[0].name, "A");
  step();
  EXPECT_EQ(V(1), 1);
}

// Leaving three nested blocks with @GO drops the block depth to 1, where the call was made, not to
// 0.
TEST_F(Flow, GoInsideNestedBlocksOfACalledScript) {
  add("B", "{\n{\n{\n@GO OUT\n}\n}\n}\n:OUT\n!V1=S801\n@RETURN\n");
  start("A", "{\n@CALL B\n!V2=S801\n}\n=\n");
  runToWait();
  EXPECT_EQ(V(1), 1);  // the depth the call was made at
  EXPECT_EQ(V(2), 1);
  EXPECT_EQ(play.gameMode, core::kModeScript);
}

TEST_F(Flow, GoToAMissingLabelGoesOn) {
  start("A", "@GO NOPE\n!V1=1\n=\n");
  runToWait();
  EXPECT_EQ(V(1), 1);
  EXPECT_TRUE(reported(U(u8"ラベル:NOPE")));
}

// With no wait line, the run reaches the end record after the last line. With no caller to return
// to, the script stops and reports.
TEST_F(Flow, EndAtCallDepthZeroStopsTheScript) {
  start("A", "!V1=1\n");
  runToWait();
  EXPECT_EQ(play.gameMode, core::kModeNone);
  EXPECT_TRUE(reported(U(u8"ネストエラーでリターンできない")));
}

// CHAIN drops the call stack, so C's RETURN finds no caller. A's !V2=1 never runs, and the script
// stops with the nesting report.
TEST_F(Flow, ChainInsideACallForgetsTheCaller) {
  add("B", "@CHAIN C\n");
  add("C", "!V1=1\n@RETURN\n");
  start("A", "@CALL B\n!V2=1\n");
  runToWait();
  EXPECT_EQ(V(1), 1);
  EXPECT_EQ(V(2), 0);
  EXPECT_EQ(play.gameMode, core::kModeNone);
  EXPECT_TRUE(reported(U(u8"ネストエラーでリターンできない")));
}

TEST_F(Flow, BlockCloseWithoutOpenStops) {
  start("A", "!V1=1\n");
  // A close record with nothing open, as broken code could have.
  ScriptSlot& s = slots.slot[0];
  // codeSize is kept apart from the vector and must be set to match. pc goes to 0 so the next step
  // reads the new record.
  s.code = {0, 0, 4, 9, 0, 0, 0, 0};
  s.codeSize = static_cast<int>(s.code.size());
  s.pc = 0;
  step();
  EXPECT_EQ(play.gameMode, core::kModeNone);
  EXPECT_EQ(callStack.blockDepth, 0);
  EXPECT_TRUE(reported(U(u8"ブロックネストエラー。停止します。")));
}

// CALL2 runs SUB in the sub-script slot without using the call stack. S852 reads 1 while SUB runs
// and 0 after its return. SUB starts at label L, so V1 is never set.
TEST_F(Flow, Call2RunsTheSubSlotUntilItsReturn) {
  add("SUB", "!V1=1\n:L\n!V2=S852\n@RETURN\n");
  start("A", "@CALL2 SUB:L\n!V3=S852\n=\n");
  EXPECT_EQ(step(), 0);
  EXPECT_EQ(S(852), 1);
  EXPECT_EQ(kit::toUtf8(interp.subScriptName), "SUB");
  runToWait();
  EXPECT_EQ(V(1), 0);  // started at the label
  EXPECT_EQ(V(2), 1);
  EXPECT_EQ(V(3), 0);
  EXPECT_EQ(callStack.depth, 0);
}

TEST_F(Flow, Call2ToAMissingScriptGoesOn) {
  start("A", "@CALL2 NONE\n!V1=1\n=\n");
  runToWait();
  EXPECT_EQ(V(1), 1);
  // A refused CALL2 leaves S852 at 0.
  EXPECT_EQ(S(852), 0);
  EXPECT_TRUE(reported(U(u8"スクリプト(NONE)がない")));
}

// STOP yields with 1 and clears both skipOn and S8.
TEST_F(Flow, StopLeavesSkipAndYields) {
  start("A", "@STOP\n");
  play.skipOn = 1;
  S(8) = 1;
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(play.skipOn, 0);
  EXPECT_EQ(S(8), 0);
}

TEST_F(Flow, ConditionsAndBlocks) {
  struct Case {
    const char* what;
    const char* source;
    int v2;
  } cases[] = {
      {"if true runs the block", "@IF V1=1\n{\n!V2=V2+1\n}\n", 1},
      {"if false skips the block", "@IF V1=2\n{\n!V2=V2+1\n}\n", 0},
      {"else after a skipped block", "@IF V1=2\n{\n!V2=10\n}\n@ELSE\n{\n!V2=20\n}\n", 20},
      {"else after a run block", "@IF V1=1\n{\n!V2=10\n}\n@ELSE\n{\n!V2=20\n}\n", 10},
      {"nested ifs", "@IF V1=1\n{\n@IF V1=2\n{\n!V2=5\n}\n@ELSE\n{\n!V2=6\n}\n}\n", 6},
      {"loop counts", "@LOOP V2<5\n{\n!V2=V2+1\n}\n", 5},
      {"loop false at the start", "@LOOP V1=0\n{\n!V2=99\n}\n", 0},
      {"empty loop left by a jump", "@LOOP\n{\n!V2=V2+1\n@IF V2=3 @GO OUT\n}\n:OUT\n", 3},
  };
  for (const Case& c : cases) {
    // SetUp and TearDown are run by hand around each case, so every case starts from fresh fixture
    // state within one test.
    SetUp();
    // Every case sets V1=1 first and reads S801 afterwards; V3 must be 0, so each block is closed
    // again. In "loop counts" the body runs five times, taking V2 from 0 to 5. The loop with no
    // condition repeats until @GO leaves it at V2=3.
    start("A", std::string("!V1=1\n") + c.source + "!V3=S801\n=\n");
    runToWait();
    EXPECT_EQ(V(2), c.v2) << c.what;
    EXPECT_EQ(V(3), 0) << c.what;
    EXPECT_EQ(play.gameMode, core::kModeScript) << c.what;
    TearDown();
  }
}

// Five items, each setting its own V2: First 1, Hidden 8 (true only when V1=9), Second 2, Third 3,
// CANCEL 7.
constexpr const char* kChoices =
    "{\n<First\n!V2=1\n<(V1=9)Hidden\n!V2=8\n<Second\n!V2=2\n<Third\n!V2=3\n<CANCEL\n!V2=7\n}\n!V3=S801\n=\n";

// CJMP counts every item from 0, the false one included, so 2 picks First, Hidden, Second and
// gives V2=2. SELECT with a value counts from 1 over the same items, so 3 also reaches Second.
// Every case leaves waitMode at 2.
TEST_F(Flow, ChoiceBlocksResolvedWithoutAMenu) {
  struct Case {
    const char* what;
    const char* header;
    int v1;
    int v2;
  } cases[] = {
      {"switch takes the first true item", "@SWITCH", 0, 1},
      {"cjmp 2 runs the third item", "@CJMP V1", 2, 2},
      {"cjmp 0 runs the first item", "@CJMP V1", 0, 1},
      {"select 3 runs the third item", "@SELECT V1", 3, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    start("A", std::string("!V1=") + std::to_string(c.v1) + "\n" + c.header + "\n" + kChoices);
    runToWait();
    EXPECT_EQ(V(2), c.v2) << c.what;
    EXPECT_EQ(V(3), 0) << c.what;  // back at depth 0 after the block
    EXPECT_EQ(play.waitMode, 2) << c.what;
    TearDown();
  }
}

TEST_F(Flow, SwitchWithNoTrueItemGoesAfterTheBlock) {
  start("A", "@SWITCH\n{\n<(V1=1)A\n!V2=1\n<(V1=2)B\n!V2=2\n}\n!V3=5\n=\n");
  runToWait();
  EXPECT_EQ(V(2), 0);
  EXPECT_EQ(V(3), 5);
  EXPECT_EQ(callStack.blockDepth, 0);
}

// chooseOffered counts the shown items from 1, so 2 picks "Second" and V2 becomes 2. S801 reads 1
// while the menu waits inside the block.
TEST_F(Flow, SelectMenuOffersItemsAndRunsTheChosenOne) {
  start("A", std::string("@SELECT V1\n") + kChoices);
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(play.gameMode, core::kModeChoice);
  const std::vector<std::string> items = offeredChoices();
  ASSERT_EQ(items.size(), 3u);  // the false item and CANCEL are not shown
  EXPECT_EQ(items[0], "First");
  EXPECT_EQ(items[1], "Second");
  EXPECT_EQ(items[2], "Third");
  EXPECT_EQ(S(801), 1);
  ASSERT_TRUE(chooseOffered(2));
  EXPECT_EQ(play.gameMode, core::kModeScript);
  runToWait();
  EXPECT_EQ(V(2), 2);
  EXPECT_EQ(V(3), 0);
  EXPECT_FALSE(chooseOffered(1));  // no menu open any more
}

TEST_F(Flow, CancelRunsTheCancelBody) {
  start("A", std::string("@SELECT\n") + kChoices);
  step();
  ASSERT_TRUE(chooseCancel());
  runToWait();
  EXPECT_EQ(V(2), 7);
}

// CLICKMAP opens its own mode but picks from the same offered items, so 3 is "Third".
TEST_F(Flow, ClickMapOpensItsScreen) {
  start("A", std::string("@CLICKMAP MAP1\n") + kChoices);
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(play.gameMode, core::kModeClickMap);
  ASSERT_TRUE(chooseOffered(3));
  runToWait();
  EXPECT_EQ(V(2), 3);
}

// BREAK leaves the block at once, skipping !V2=2 and the later items, and the block depth is back
// to 0.
TEST_F(Flow, BreakLeavesTheChoiceBlock) {
  start("A", "@SWITCH\n{\n<A\n!V2=1\n@BREAK\n!V2=2\n<B\n!V2=3\n}\n!V3=S801\n=\n");
  runToWait();
  EXPECT_EQ(V(2), 1);
  EXPECT_EQ(V(3), 0);
}

// GAMEINIT zeroes V1 but leaves E3, set by the script, and G10, set by the test.
TEST_F(Flow, GameInitClearsTheGameBanksOnly) {
  start("A", "!V1=5\n!E3=1\n@GAMEINIT\n=\n");
  G(10) = 4;
  runToWait();
  EXPECT_EQ(V(1), 0);
  EXPECT_EQ(readVar(kCodeE + 3), 1);
  EXPECT_EQ(G(10), 4);
}

// The first step returns 0. After the second, which yields, E999 reads 1 and the game is still in
// script mode. The third step also yields.
TEST_F(Flow, GameClrExitGameMemClr) {
  start("A", "@MEMCLR\n@GAMECLR\n@EXITGAME\n");
  EXPECT_EQ(step(), 0);
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(readVar(kCodeE + 999), 1);
  EXPECT_EQ(play.gameMode, core::kModeScript);
  EXPECT_EQ(step(), 1);
}

// R calls itself until the call at full depth is refused with a report. Execution goes on past the
// refused call, so each frame's V2 increment runs as the stack unwinds, and A reads S800 as 0
// after the last return.
TEST_F(Flow, CallStackOverflowRefusesTheCallAndGoesOn) {
  add("R", "!V1=V1+1\n@CALL R\n!V2=V2+1\n@RETURN\n");
  start("A", "@CALL R\n!V3=S800\n=\n");
  runToWait();
  EXPECT_EQ(V(1), kMaxCallDepth);  // the eleventh call was refused
  EXPECT_EQ(V(2), kMaxCallDepth);
  EXPECT_EQ(V(3), 0);
  EXPECT_EQ(callStack.depth, 0);
  EXPECT_EQ(play.gameMode, core::kModeScript);
  EXPECT_TRUE(reported(U(u8"ネストエラーでコールできない")));
}

}  // namespace
}  // namespace velt::script::testing
