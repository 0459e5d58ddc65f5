// Interpreter: refusals, record ends, step grants, mirrors, kept texts, bad compiled code.
#include "movie/movie.h"
#include "test_interpreter_fixture.h"

namespace velt::script::testing {
namespace {

using core::play;

// Same fixture as Story, so each test here compiles and steps its own scripts in slot 0.
class Interp : public Story {};

TEST_F(Interp, RefusalRulesLeaveThePcAlone) {
  struct Case {
    const char* what;
    int waitMode, gameMode, effectWait, s12, movieState;
    bool runs;
  } cases[] = {
      {"nothing holds it", 0, 1, 0, 0, 0, true},
      {"page wait", 1, 1, 0, 0, 0, false},
      {"voice wait", 3, 1, 0, 0, 0, false},
      {"wait in roll mode", 1, 7, 0, 0, 0, true},
      {"effect, policy 0", 0, 1, 3, 0, 0, false},
      {"sprite effect, policy 1", 0, 1, 3, 1, 0, true},
      {"transition, policy 1", 0, 1, 2, 1, 0, false},
      {"shake, policy 2", 0, 1, 1, 2, 0, true},
      {"movie sequence", 0, 1, 0, 0, 1, false},
  };
  // The rows show S(12) choosing which effect waits hold the script: at 0 an effect wait of 3
  // holds, at 1 it runs but 2 holds, and at 2 an effect wait of 1 runs.
  for (const Case& c : cases) {
    // Each row calls SetUp and TearDown itself, so it starts from a reset engine and a freshly
    // compiled one-record script.
    SetUp();
    start("A", "!V1=7\n");
    play.waitMode = c.waitMode;
    play.gameMode = c.gameMode;
    play.effectWait = c.effectWait;
    S(12) = c.s12;
    graphics::composer.movieState = c.movieState;
    // A refused step returns 1 without running the record, so V1 stays 0 and pc stays 0; a step
    // that runs both writes V1 and moves pc.
    const int r = step();
    EXPECT_EQ(V(1) == 7, c.runs) << c.what;
    EXPECT_EQ(slots.slot[0].pc != 0, c.runs) << c.what;
    if (!c.runs) {
      EXPECT_EQ(r, 1) << c.what;
    }
    // The movie state is cleared by hand so the movie row does not hold the script in the rows and
    // tests that follow.
    graphics::composer.movieState = 0;
    TearDown();
  }
}

TEST_F(Interp, RecordsEndOrdinarilyOrYield) {
  struct Case {
    const char* line;
    int result;
    int waitMode;
  } cases[] = {
      {"!V1=1", 0, 0},        {"\\", 1, 1},         {"=", 1, 2},
      {"@CLICK", 1, 2},       {"@BG B01,0", 0, 0},  {"@BG B01,1", 1, 0},
      {"@BGKEEP B01,0", 0, 0}, {"@VSYNC", 1, 0},     {"@GAME", 1, 0},
      {"@MAP X", 1, 0},       {"@WIN_OPEN 1", 1, 0}, {"@CLS", 1, 0},
      {"@SE S01", 0, 0},      {"@MUSIC 3", 0, 0},   {"@XFADE 1", 0, 0},
      {"@SLEEP 100", 1, 0},   {"@UNTIL CV", 1, 0},  {"@STOP", 1, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    start("A", std::string(c.line) + "\n");
    // 0 means the record ended normally and 1 that it yielded; the wait records also leave a wait
    // mode, 1 for the backslash and 2 for = and @CLICK, and pc moves past even a yielding record.
    EXPECT_EQ(step(), c.result) << c.line;
    EXPECT_EQ(play.waitMode, c.waitMode) << c.line;
    EXPECT_GT(slots.slot[0].pc, 0) << c.line;
    TearDown();
  }
}

TEST_F(Interp, StepModeEndsEveryRecord) {
  start("A", "!V1=1\n!V2=2\n");
  // With S(10) set the step returns 1 after one record, before the second has run.
  S(10) = 1;
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(V(1), 1);
  EXPECT_EQ(V(2), 0);
  S(10) = 0;
  EXPECT_EQ(step(), 0);
  EXPECT_EQ(V(2), 2);
}

TEST_F(Interp, IfSkipsExactlyOneRecord) {
  start("A", "@IF V1=1 !V2=5\n!V3=6\n=\n");
  // V1 is 0, so the IF fails and only the record on its own line is skipped; the next line runs
  // and the if state returns to 0.
  runToWait();
  EXPECT_EQ(V(2), 0);
  EXPECT_EQ(V(3), 6);
  EXPECT_EQ(interp.ifState, 0);

  SetUp();
  start("A", "!V1=1\n@IF V1=1 !V2=5\n!V3=6\n=\n");
  runToWait();
  EXPECT_EQ(V(2), 5);
  EXPECT_EQ(V(3), 6);
}

TEST_F(Interp, StepGrantAndStepStop) {
  struct Case {
    const char* line;
    int grant;
  } cases[] = {
      {"; a comment", 1},          {"@CHAR 0,A,10,10", 1}, {"@DEL_CHAR 0", 1}, {"@POS_SPR 0,1,2,3", 1},
      {"@TRANS_SPR 0,128", 1},     {"@ZOOM_SPR 0,50,0", 1}, {"@OBJ_DEL 1", 1},  {"@FACE F01,0", 1},
      {"@BGZOOM 100,0,0,0", 1},    {"@VSYNC", 0},          {"!V1=1", 7},
  };
  for (const Case& c : cases) {
    SetUp();
    start("A", std::string(c.line) + "\n");
    // No listed record writes 7, so a row expecting 7 shows that the record left the grant alone.
    play.stepGrant = 7;
    step();
    EXPECT_EQ(play.stepGrant, c.grant) << c.line;
    TearDown();
  }
}

TEST_F(Interp, MirrorsOfPositionCallDepthAndSubSlot) {
  add("B", "!V5=S800\n@RETURN\n");
  add("SUB", "!V6=S852\n@RETURN\n");
  start("A", "!V1=1\n!V2=S802\n@CALL B\n@CALL2 SUB\n!V7=S852\n=\n");
  // The first step runs !V1=1 and leaves pc at the second record, whose position S802 must then
  // report.
  step();
  const int second = slots.slot[0].pc;
  step();
  EXPECT_EQ(V(2), second);  // S802: the position of the record being run
  EXPECT_EQ(S(802), second);
  runToWait();
  EXPECT_EQ(V(5), 1);  // S800 inside the call
  EXPECT_EQ(S(800), 0);
  EXPECT_EQ(V(6), 1);  // S852 while the sub-script runs
  EXPECT_EQ(V(7), 0);
}

TEST_F(Interp, KeptTextsOfMessageSpeakerAndVoice) {
  // A speaker line of $1 takes its name from names[1], which is stored in CP932.
  core::settings.names[1] = kit::toCp932(U(u8"太郎"));
  start("A", U(u8">花子\n@CV V001\nこんにちは\n>$1\nまたね\n"));
  runToWait();
  EXPECT_EQ(message(), U(u8"こんにちは"));
  EXPECT_EQ(kit::toUtf8(interp.speaker), U(u8"花子"));
  EXPECT_EQ(interp.voice, "V001");
  EXPECT_EQ(play.waitMode, 1);  // the page wait after the line, not the line itself
  // Ending the page wait lets the second speaker line and its message run.
  clickOn();
  EXPECT_EQ(kit::toUtf8(interp.speaker), U(u8"太郎"));
  EXPECT_EQ(message(), U(u8"またね"));
}

TEST_F(Interp, MessageWhileSkippingGrantsAStep) {
  start("A", "Hello\n");
  play.skipOn = 1;
  step();
  // With skipping on, a message record sets the step grant to 1.
  EXPECT_EQ(play.stepGrant, 1);
  EXPECT_EQ(S(802), 0);
}

TEST_F(Interp, AutoModeCountdownOfWaits) {
  core::settings.textWaitMode = 1;
  start("A", "\\\n=\n");
  play.autoUnit = 2;
  step();
  // With autoUnit 2 the count is (0 / 15 + 5) * 3 = 15; below, autoUnit 1 gives (20 / 15 + 5) * 2
  // = (1 + 5) * 2 = 12.
  EXPECT_EQ(play.autoCountdown, (0 / 15 + 5) * 3);
  // The first record left a wait mode, which must be cleared for the = record to run.
  play.waitMode = 0;
  play.autoUnit = 1;
  step();
  EXPECT_EQ(play.autoCountdown, (20 / 15 + 5) * 2);
}

TEST_F(Interp, CommandsThatWriteEngineVariables) {
  start("A",
        "@SET_SPR 10,20\n@SET_SPR Y,5\n@SET_SPR A,7,,9\n@TW_SET 3\n@SAVECTRL 2\n@BRING 1,2\n"
        "@CHG_TW W,1,2,3,4,5,6,7,8,9,10\n=\n");
  // The empty second operand of @SET_SPR A,7,,9 leaves S(171) at this preset 44.
  S(171) = 44;
  runToWait();
  EXPECT_EQ(S(71), 10);
  EXPECT_EQ(S(72), 20);
  EXPECT_EQ(S(55), 5);
  EXPECT_EQ(S(170), 7);
  EXPECT_EQ(S(171), 44);
  EXPECT_EQ(S(172), 9);
  EXPECT_EQ(S(14), 3);
  EXPECT_EQ(S(0), 2);
  EXPECT_EQ(S(52), 2);
  EXPECT_EQ(S(184), 1);
  EXPECT_EQ(S(195), 8);
  EXPECT_EQ(S(182), 9);
  EXPECT_EQ(S(183), 10);
}

TEST_F(Interp, MovieVolumeFormula) {
  struct Case {
    int g90, g93, volume;
  } cases[] = {{0, 255, 0}, {255, 255, 120 * 31 + 6280}, {128, 128, 120 * 8 + 6280}, {100, 16, 0}, {64, 32, 120 + 6280}};
  for (const Case& c : cases) {
    // Every nonzero volume in the table is 6280 plus a multiple of 120, while some nonzero
    // settings still give 0.
    G(90) = c.g90;
    G(93) = c.g93;
    EXPECT_EQ(movie::movieVolume(), c.volume) << c.g90 << " " << c.g93;
  }
}

TEST_F(Interp, MovieNames) {
  EXPECT_EQ(movie::moviePath("!op.mpg"), "OP.MPG");  // one leading "!" goes, letter case does not matter
  EXPECT_EQ(movie::moviePath("dir/op.mpg"), "DIR/OP.MPG");
  EXPECT_EQ(movie::moviePath("!"), "");
  EXPECT_EQ(movie::moviePath("../../secret.mpg"), "");  // never outside the game folder
  EXPECT_EQ(movie::moviePath("/tmp/x.mpg"), "");
  EXPECT_EQ(movie::moviePath("MISSING"), "");  // not a movie resource of this game
  EXPECT_EQ(movie::openMovieAsPicture(""), -1);
}

// Bad compiled code stops the script with a report and never reads outside the slot.
void rawRecord(std::vector<uint8_t>& code, std::vector<uint8_t> payload) {
  // Both line bytes are 0 and the payload length takes one byte, so a payload must stay under 256
  // bytes.
  code.push_back(0);
  code.push_back(0);
  code.push_back(static_cast<uint8_t>(payload.size()));
  code.insert(code.end(), payload.begin(), payload.end());
}

TEST_F(Interp, BadCompiledCodeStopsTheScript) {
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> records;
    int pc;
    int ifState;
  } cases[] = {
      {"pc past the end", {{3}}, 50, 0},
      {"runs into the end mark", {{3}}, 4, 0},
      {"record longer than the code", {{1, 0}}, 0, 0},
      {"string past the table", {{1, 9, 0}}, 0, 0},
      {"block target outside", {{8, 1, 0x00, 0x70}}, 0, 1},
      {"loop target outside", {{8, 0, 9, 0}, {9, 2, 0x30, 0x75}}, 0, 0},
      {"choice table over 20", {{42, 21}}, 0, 0},
      {"choice item not an item", {{42, 1, 0, 0, 0, 0}}, 0, 0},
      {"truncated operands", {{25, 1}}, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    ScriptSlot& s = slots.slot[0];
    s = ScriptSlot{};
    s.name = "BAD";
    for (const auto& rec : c.records) rawRecord(s.code, rec);
    // Overwrites the length byte of the only record with 40, more than the code holds.
    if (std::string(c.what) == "record longer than the code") s.code[2] = 40;
    s.code.push_back(0);
    s.codeSize = static_cast<int>(s.code.size());
    s.pc = c.pc;
    // Only the block row starts with the if state at 1.
    interp.ifState = c.ifState;
    // At most ten steps, so a row the interpreter never stops fails instead of hanging the test.
    for (int i = 0; i < 10 && play.gameMode == core::kModeScript; ++i) step();
    EXPECT_EQ(play.gameMode, core::kModeNone) << c.what;
    EXPECT_FALSE(reports.empty()) << c.what;
    TearDown();
  }
}

}  // namespace
// OBJ reads its operands by the operand rule: a plain number is that number, a variable its
// value; no operand is an out-of-range variable.
TEST_F(Story, ObjReadsPlainNumbersAndVariablesAsOperands) {
  struct Case {
    const char* line;
    int object, x, y, opacity;
  };
  const Case cases[] = {{"@OBJ 0,V5,20,128", 0, 33, 20, 128},
                        {"@OBJ 1,40,V5,7", 1, 40, 33, 7},
                        {"@OBJ V6,1,2,3", 2, 1, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    // V5 and V6 are set first; the HOLD loop keeps the script running, so runToWait(10) ends at
    // its limit after the OBJ record has run.
    start("_START", std::string("!V5=33\n!V6=2\n") + c.line + "\n:HOLD\n@GO HOLD\n");
    runToWait(10);
    const auto& fields = graphics::layers.objects[static_cast<size_t>(c.object)].fields;
    EXPECT_EQ(fields[1], c.x);
    EXPECT_EQ(fields[2], c.y);
    EXPECT_EQ(fields[3], c.opacity);
    // Objects the row does not name keep field 1 at 0, showing the operands picked no other
    // object.
    for (int other = 0; other < 3; ++other) {
      if (other != c.object) {
        EXPECT_EQ(graphics::layers.objects[static_cast<size_t>(other)].fields[1], 0) << other;
      }
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
    TearDown();
  }
}

}  // namespace velt::script::testing
