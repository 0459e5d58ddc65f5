// Read marks and the skip policy of message lines, READFLAG, SEENFLAG and E flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "script/readmarks.h"
#include "script/slot.h"
#include "core/variables.h"

using namespace velt::script;
using namespace velt::core;
namespace core = velt::core;

namespace {

// Distinct colours placed in S(30) and S(31), so a returned colour shows which of the two the
// check chose.
constexpr int kUnreadColour = 100, kReadColour = 200;

class ReadMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAllBanks();
    resetMarkHooks();
    core::play = core::Play{};
    slots.readMarkBase = 1000;
    slots.slot[0].currentLine = 5;
    S(30) = kUnreadColour;
    S(31) = kReadColour;
    // G(54) at 1 lets checkReadMark return the read colour, as
    // ReadColourOnlyWhenTheSettingAsksForIt shows.
    G(54) = 1;
    // The hooks only count calls, so tests can tell how often the indicator was redrawn and the
    // system data written.
    markHooks.refreshSkipIndicator = [this] { ++refreshes; };
    markHooks.writeSystemData = [this] { ++systemWrites; };
  }
  void TearDown() override { resetMarkHooks(); }

  int refreshes = 0;
  int systemWrites = 0;
};

}  // namespace

TEST_F(ReadMarks, SkipPolicyByG65) {
  struct Case {
    int g65;
    bool read;
    int skipOnBefore;
    int skipOnAfter;
  };
  // skipRequest is on in every case.
  const Case cases[] = {
      {0, false, 1, 0}, {0, true, 0, 0}, {0, true, 1, 1},  // stops at unread, never starts
      {1, false, 1, 0}, {1, true, 0, 1}, {1, true, 1, 1},  // follows the request on read text
      {2, false, 1, 1}, {2, true, 0, 0}, {2, true, 1, 1},  // never stops at unread text
  };
  for (const Case& c : cases) {
    // SetUp again for each row, since the whole table runs inside one test.
    SetUp();
    G(65) = c.g65;
    core::play.skipRequest = 1;
    core::play.skipOn = c.skipOnBefore;
    S(8) = c.skipOnBefore;
    if (c.read) setReadMark(1005);
    // The check marks the line, so 1005 tests as read afterwards in every row; S(809) tells
    // whether it was read before the check, and S(8) follows skipOn.
    const int colour = checkReadMark(0);
    EXPECT_EQ(core::play.skipOn, c.skipOnAfter) << c.g65 << " " << c.read << " " << c.skipOnBefore;
    EXPECT_EQ(S(8), c.skipOnAfter);
    EXPECT_EQ(colour, c.read ? kReadColour : kUnreadColour);
    EXPECT_EQ(S(809), c.read ? 1 : 0);
    EXPECT_TRUE(testReadMark(1005));
  }
}

TEST_F(ReadMarks, SkippingRunsThroughReadLinesAndStopsAtTheFirstUnread) {
  G(65) = 1;
  core::play.skipRequest = 1;
  for (int line = 0; line < 3; ++line) setReadMark(1000 + line);
  int stoppedAt = -1;
  for (int line = 0; line < 5 && stoppedAt < 0; ++line) {
    slots.slot[0].currentLine = line;
    checkReadMark(0);
    if (!core::play.skipOn) stoppedAt = line;
  }
  EXPECT_EQ(stoppedAt, 3);
  // The skip indicator is redrawn when the read state changes, not on every line.
  EXPECT_EQ(refreshes, 2);  // 0 -> read at line 0, read -> unread at line 3
}

TEST_F(ReadMarks, ReadColourOnlyWhenTheSettingAsksForIt) {
  G(54) = 0;
  setReadMark(1005);
  EXPECT_EQ(checkReadMark(0), kUnreadColour);
  G(54) = 1;
  EXPECT_EQ(checkReadMark(0), kReadColour);
}

TEST_F(ReadMarks, CtrlSkipIgnoresThePolicyButMarksTheLine) {
  // Under ctrlSkip, skipOn stays 1 and the indicator is not redrawn, but the line is still marked,
  // so the second check returns the read colour.
  core::play.ctrlSkip = 1;
  core::play.skipOn = 1;
  S(809) = 1;
  EXPECT_EQ(checkReadMark(0), kUnreadColour);
  EXPECT_TRUE(testReadMark(1005));
  EXPECT_EQ(S(809), 0);
  EXPECT_EQ(core::play.skipOn, 1);
  EXPECT_EQ(checkReadMark(0), kReadColour);
  EXPECT_EQ(refreshes, 0);
}

TEST_F(ReadMarks, S22MarksTheLineBeforeTheCheck) {
  // S(22) makes the line count as read before the check, so S(809) is 1.
  S(22) = 1;
  EXPECT_EQ(checkReadMark(0), kReadColour);
  EXPECT_EQ(S(809), 1);
}

TEST_F(ReadMarks, ScriptWithoutReadMarks) {
  slots.readMarkBase = -1;
  slots.slot[0].currentLine = 5;
  S(22) = 1;
  core::play.skipOn = 1;
  EXPECT_EQ(checkReadMark(0), kUnreadColour);
  EXPECT_EQ(S(809), 1);
  EXPECT_EQ(core::play.skipOn, 1);
  // The marks of other scripts stay untouched, even though base + line is a valid number.
  EXPECT_FALSE(testReadMark(4));
  core::play.ctrlSkip = 1;
  checkReadMark(0);
  EXPECT_FALSE(testReadMark(4));
}

TEST_F(ReadMarks, MarksAndFlagsOutsideTheirRangeAreIgnored) {
  setReadMark(-1);
  setReadMark(kReadMarkCount);
  setSeenFlag(kSeenFlagCount);
  // E flag 1000 is ignored, while 999 is in range and reads back through variable 50999.
  setEFlag(1000);
  EXPECT_FALSE(testReadMark(-1));
  EXPECT_FALSE(testReadMark(kReadMarkCount));
  EXPECT_FALSE(testSeenFlag(kSeenFlagCount));
  EXPECT_FALSE(testEFlag(1000));
  setReadMark(kReadMarkCount - 1);
  EXPECT_TRUE(testReadMark(kReadMarkCount - 1));
  clearReadMark(kReadMarkCount - 1);
  EXPECT_FALSE(testReadMark(kReadMarkCount - 1));
  setEFlag(999);
  EXPECT_EQ(readVar(50999), 1);
}

TEST_F(ReadMarks, ReadFlagMarksARangeAndWritesTheSystemData) {
  // Ranges include both ends, so 10 to 20 sets eleven marks; mode 0 clears, here only mark 15.
  readFlag(1, 10, 20);
  EXPECT_FALSE(testReadMark(9));
  EXPECT_TRUE(testReadMark(10));
  EXPECT_TRUE(testReadMark(20));
  EXPECT_FALSE(testReadMark(21));
  readFlag(0, 15, 15);
  EXPECT_FALSE(testReadMark(15));
  EXPECT_TRUE(testReadMark(16));
  // A range beyond the marks touches only the marks that exist.
  readFlag(1, kReadMarkCount - 2, kReadMarkCount + 100000);
  EXPECT_TRUE(testReadMark(kReadMarkCount - 1));
  // Each of the three readFlag calls writes the system data once.
  EXPECT_EQ(systemWrites, 3);
}

TEST_F(ReadMarks, SeenFlagByPictureNames) {
  const std::vector<std::string> pictures = {"EV01", "EV02", "EV03", "EV04"};
  // The hook maps a picture name to its index, or to -1 when the name is absent.
  markHooks.findPictureName = [&](const std::string& name) {
    for (size_t i = 0; i < pictures.size(); ++i)
      if (pictures[i] == name) return static_cast<int>(i);
    return -1;
  };
  // EV02 to EV03 resolve to 1 and 2, and both ends are set.
  seenFlag(1, "EV02", "EV03");
  EXPECT_FALSE(testSeenFlag(0));
  EXPECT_TRUE(testSeenFlag(1));
  EXPECT_TRUE(testSeenFlag(2));
  EXPECT_FALSE(testSeenFlag(3));
  EXPECT_EQ(systemWrites, 1);

  seenFlag(1, "EV04", "EV01");  // second before the first
  seenFlag(1, "EV01", "NONE");  // missing name
  EXPECT_FALSE(testSeenFlag(0));
  // Neither refused call wrote the system data.
  EXPECT_EQ(systemWrites, 1);

  seenFlag(0, "EV03", "EV03");
  EXPECT_FALSE(testSeenFlag(2));
  EXPECT_TRUE(testSeenFlag(1));
  EXPECT_EQ(systemWrites, 2);
}
