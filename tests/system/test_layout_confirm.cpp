// The layout file "_system" and the confirmation texts and box.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/state.h"
#include "core/variables.h"
#include "engine/life.h"
#include "kit/encoding.h"
#include "system/confirm.h"
#include "system/layout_file.h"
#include "system/system.h"
#include "kit/kit.h"

using namespace velt;
using namespace velt::system;

namespace {

// Calls engine::resetEngineLife before each test, so no test sees layout, text or confirmation
// state left behind by an earlier one.
struct Fresh : ::testing::Test {
  void SetUp() override { engine::resetEngineLife(); }
};

// Unchecked indexing into core::settings.layoutRects, so n must lie inside that table.
const core::LayoutRect& rect(int n) { return core::settings.layoutRects[static_cast<size_t>(n)]; }

}  // namespace

using LayoutFile = Fresh;
using Confirm = Fresh;

// Each line is upper-cased before matching, so "flt03,alice" sets the name ALICE. "fltr03" changes
// nothing, and the indented unknown key and the empty line are passed over without disturbing the
// other lines.
TEST_F(LayoutFile, LinesAreUpperCasedAndKeysMatchInTableOrder) {
  applyLayoutText(
      "fltr03,alice,10,20,99\n"  // not a filter number: ignored
      "flt03,alice,10,20,99\n"
      "VOL_SE,2\n"
      "VOL_SET,2,100,200,0,0,0,0,0,0,0\n"
      "VOL_SET,4,1,1,77\n"
      "  UNKNOWN_KEY,1,2\n"
      "\n",
      1);
  EXPECT_EQ(systemLayout.filters[3].name, "ALICE");
  EXPECT_EQ(systemLayout.filters[3].volume, 99);
  // G(13) was 0, so the filter's volume from the line is copied into it.
  EXPECT_EQ(core::G(13), 99) << "the filter's volume setting was 0";
  EXPECT_EQ(systemLayout.volumeSetMap[3], 2) << "VOL_SE sets the effect class";
  EXPECT_EQ(systemLayout.sliders[2].x, 100) << "VOL_SET defines slider 2";
  EXPECT_EQ(systemLayout.volumeSetDefaults[2], 255) << "a default of 0 means 255";
  EXPECT_EQ(systemLayout.volumeSetDefaults[4], 77);
  // All ten volume settings were 0, so the defaults are copied in; default entries given as 0 are
  // stored as 255.
  EXPECT_EQ(core::G(73), 255) << "all ten volume settings were 0: the defaults are copied";
  EXPECT_EQ(rect(242).enabled, 2);
  EXPECT_EQ(rect(24).enabled, 0) << "the five-slider entries are switched off";
}

TEST_F(LayoutFile, SpeedPresetsEnableOnlyTheirEntries) {
  // Entry 93 is preset to 7 to prove that a count of 3 leaves entries past the third as they were.
  core::settings.layoutRects[93].enabled = 7;
  applyLayoutText("TEXT_SPD,3,1,40,20,10,10,1,60,10,2,110,10,3\n", 0);
  EXPECT_EQ(systemLayout.textSpeed.count, 3);
  EXPECT_EQ(rect(90).enabled, 1);
  // The third preset's x (110) comes from its own fields, while the width (40) comes from the
  // shared fields at the start of the line.
  EXPECT_EQ(rect(92).x, 110);
  EXPECT_EQ(rect(92).width, 40);
  EXPECT_EQ(rect(93).enabled, 7) << "entries past n stay as they were";
}

// Whether a filter's rectangles are enabled depends on line order. A FLT line only sets up its
// button and volume rectangles if FILTER_BUTTON and FILTER_VOLUME appeared before it.
TEST_F(LayoutFile, FilterControlsOnlyAfterTheirSizeKeys) {
  applyLayoutText(
      "FLT01,BOB,100,50,10\n"
      "FILTER_BUTTON,20,10,0,0,30,0\n"
      "FILTER_VOLUME,80,10,0,20\n"
      "FLT02,CAROL,100,80,10\n"
      "FLT04,DAVE,-1,2,10\n",
      0);
  EXPECT_EQ(rect(166).enabled, 0) << "FLT01 came before FILTER_BUTTON";
  EXPECT_EQ(rect(168).enabled, 1);
  EXPECT_EQ(rect(169).x, 130);
  EXPECT_EQ(rect(102).enabled, 3);
  EXPECT_EQ(rect(102).y, 100);
  // FLT04's -1 does not give it a place of its own; filter 4 is linked to filter 2 instead, and
  // its rectangle 172 stays off.
  EXPECT_EQ(systemLayout.filters[4].linkedTo, 2);
  EXPECT_EQ(rect(172).enabled, 0);
}

TEST_F(Confirm, SystemMessagesReplaceTextsUpToTheirFirstComma) {
  setDefaultTexts();
  // Texts are held and compared as CP932 bytes, so the expected UTF-8 literals are converted
  // first.
  EXPECT_EQ(systemText(kTextExit), kit::toCp932(u8"ゲームを終了しますか？"));
  // Only the part before the first comma is kept, so ",本当に" is dropped. CONFIRM_GRA fills number
  // fields instead of a text, and a text starting with '>' is stored unchanged as a picture
  // message.
  applySystemMessages(kit::toCp932(u8"CONFIRM_EXIT,やめますか,本当に\nCONFIRM_NOPE,x\nCONFIRM_GRA,10,20,1\n"
                                   u8"CONFIRM_SAVED,>SAVED_PIC\n"));
  EXPECT_EQ(systemText(kTextExit), kit::toCp932(u8"やめますか"));
  EXPECT_EQ(systemText(kTextSaved), ">SAVED_PIC") << "a picture message";
  EXPECT_EQ(systemTexts.graX, 10);
  EXPECT_EQ(systemTexts.graCentre, 1);
  // Texts not named in the messages keep their defaults from setDefaultTexts.
  EXPECT_EQ(systemText(kTextLoad), kit::toCp932(u8"ロードしますか？")) << "untouched";
}

TEST_F(Confirm, TimedNoticeFadesEightInSixteenFullEightOut) {
  // Alpha climbs 32 per frame over frames 1 to 7, is full from 8 to 24, then falls to 31 at frame
  // 31 and 0 at frame 32.
  EXPECT_EQ(noticeAlpha(1), 32);
  EXPECT_EQ(noticeAlpha(7), 224);
  EXPECT_EQ(noticeAlpha(8), 255);
  EXPECT_EQ(noticeAlpha(23), 255);
  EXPECT_EQ(noticeAlpha(24), 255);
  EXPECT_EQ(noticeAlpha(31), 31);
  EXPECT_EQ(noticeAlpha(32), 0);
  showConfirmText(systemText(kTextSaved), kConfirmTimed);
  int frames = 0;
  while (core::play.confirmActive && frames < 100) confirmFrame(), ++frames;
  EXPECT_EQ(frames, 32);
}

TEST_F(Confirm, RightButtonAnswersNoAndYesRunsItsAction) {
  int yes = 0;
  showConfirmText("Q", kConfirmExit, [&] { ++yes; });
  EXPECT_EQ(core::play.confirmActive, kConfirmExit);
  // Button 2 answers no at once: the box closes and the yes action does not run.
  confirmClick(2);
  EXPECT_EQ(core::play.confirmActive, 0);
  EXPECT_EQ(yes, 0);

  showConfirmText("Q", kConfirmExit, [&] { ++yes; });
  const ConfirmBox b = confirmBox;
  core::input.mouseX = b.yesX + 1;
  core::input.mouseY = b.yesY + 1;
  // A click on yes during the opening animation runs the action right away. The box itself stays
  // open until the button's blink ends, within 25 frames.
  confirmClick(1);  // during the opening: ends it and counts
  EXPECT_EQ(yes, 1);
  for (int i = 0; i < 25; ++i) confirmFrame();
  EXPECT_EQ(core::play.confirmActive, 0) << "closes after the yes button's blink";

  showConfirmText("Q", kConfirmExit, [&] { ++yes; });
  core::input.mouseX = confirmBox.noX + 1;
  core::input.mouseY = confirmBox.noY + 1;
  // A left click on no closes the box without running the action.
  confirmClick(1);
  EXPECT_EQ(core::play.confirmActive, 0);
  EXPECT_EQ(yes, 1);
}

// The window menu's items under SAVECTRL's value (S0), a confirmation box and a screen.
TEST_F(Confirm, MenuItemsFollowTheSaveControlTheBoxAndTheScreens) {
  const std::string save = kit::toCp932(u8"セーブ"), load = kit::toCp932(u8"ロード"),
                    settings = kit::toCp932(u8"設定");
  // Menu items are found by their label text, so the menu is cleared first and only these three
  // are in it.
  kit::menuClear();
  for (const std::string& l : {save, load, settings}) kit::menuAdd(l);
  struct Case {
    int s0, kind, sysScreen;
    bool save, load, settings;
  };
  // S0 from 0 to 3 switches off save, then load, then settings as well. An open box of kind 3 or
  // system screen 2 switches off all three whatever S0 is.
  const Case cases[] = {
      {0, 0, 0, true, true, true},   {1, 0, 0, false, true, true},  {2, 0, 0, false, false, true},
      {3, 0, 0, false, false, false}, {0, 3, 0, false, false, false}, {0, 0, 2, false, false, false},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE names the failing case, since every case runs through the same expectations.
    SCOPED_TRACE("S0 " + std::to_string(c.s0) + ", kind " + std::to_string(c.kind) + ", screen " +
                 std::to_string(c.sysScreen));
    core::S(0) = c.s0;
    core::play.sysScreen = c.sysScreen;
    enableMenuItems(c.kind);
    EXPECT_EQ(kit::menuEnabled(save), c.save);
    EXPECT_EQ(kit::menuEnabled(load), c.load);
    EXPECT_EQ(kit::menuEnabled(settings), c.settings);
  }
  // A box greys the menu while it is open and gives it back when it closes.
  core::S(0) = 0;
  core::play.sysScreen = 0;
  // While the box is open every item is greyed; closing it restores the items S0 allows, which at
  // 0 is all of them.
  showConfirmText("?", kConfirmExit);
  EXPECT_FALSE(kit::menuEnabled(save));
  closeConfirm();
  EXPECT_TRUE(kit::menuEnabled(save));
  EXPECT_TRUE(kit::menuEnabled(settings));
}

// The box is drawn: it grows open over seven frames, then shows its panel and buttons; a
// game without the box's pictures gets plain ones.
TEST_F(Confirm, TheBoxIsDrawnWithPlainPartsWhenTheGameHasNone) {
  kit::Options o;
  o.headless = true;
  kit::configure(o);
  kit::setGraphMode(640, 480);
  core::process.screenWidth = 640;
  core::process.screenHeight = 480;
  // Reads the pixel at (320, 240) with alpha masked off, so opaque black counts as 0.
  auto centre = [] { return kit::surface(kit::kBackBuffer)->row(240)[320] & 0xFFFFFFu; };
  kit::setDrawTarget(kit::kBackBuffer);
  // The screen is cleared to opaque black before each check, so any colour that appears was drawn
  // by the confirmation frame.
  kit::drawBox(0, 0, 640, 480, 0xFF000000u, true);
  showConfirmText(kit::toCp932(u8"終わりますか"), kConfirmExit);
  for (int i = 0; i < 7; ++i) confirmFrame();  // opening
  // After the seven opening frames the phase is 0, and the next frame draws the full panel and
  // buttons.
  EXPECT_EQ(confirmBox.phase, 0);
  kit::drawBox(0, 0, 640, 480, 0xFF000000u, true);
  confirmFrame();
  EXPECT_NE(centre(), 0u) << "the panel covers the middle of the screen";
  const uint32_t yesCentre = kit::surface(kit::kBackBuffer)->row(confirmBox.yesY + 1)[confirmBox.yesX + 1];
  EXPECT_NE(yesCentre & 0xFFFFFFu, 0u) << "the yes button's frame";
  closeConfirm();
  kit::drawBox(0, 0, 640, 480, 0xFF000000u, true);
  // With no box open, confirmFrame draws nothing, so the cleared centre stays black.
  confirmFrame();  // nothing open: nothing drawn
  EXPECT_EQ(centre(), 0u);
}

// The description's box layout moves the yes and no buttons from their places; a notice's
// single button stands between them at the no button's height.
TEST_F(Confirm, LayoutValuesMoveTheButtons) {
  core::process.screenWidth = 640;
  core::process.screenHeight = 480;
  // Writes a 16-bit little-endian value into core::settings.config. Masking with 0xFF stores
  // negative values in two's complement.
  auto setShort = [](int offset, int v) {
    core::settings.config[static_cast<size_t>(offset)] = static_cast<uint8_t>(v & 0xFF);
    core::settings.config[static_cast<size_t>(offset + 1)] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };
  showConfirmText("?", kConfirmExit);
  const ConfirmBox plain = confirmBox;
  closeConfirm();
  setShort(1554, 10);   // yes x
  setShort(1556, -6);   // yes y
  setShort(1558, -20);  // no x
  setShort(1560, 99);   // the choice buttons' text offset: not the box's
  setShort(1562, 4);    // no y
  showConfirmText("?", kConfirmExit);
  // Each offset moves its own coordinate from the place the box had with no offsets.
  EXPECT_EQ(confirmBox.yesX, plain.yesX + 10);
  EXPECT_EQ(confirmBox.yesY, plain.yesY - 6);
  EXPECT_EQ(confirmBox.noX, plain.noX - 20);
  EXPECT_EQ(confirmBox.noY, plain.noY + 4);
  closeConfirm();
  showConfirmText("?", kConfirmNotice);
  // A notice's single button stands halfway between the moved yes and no x positions, at the moved
  // no height.
  EXPECT_EQ(confirmBox.noX, (plain.yesX + 10 + plain.noX - 20) / 2);
  EXPECT_EQ(confirmBox.noY, plain.noY + 4);
  closeConfirm();
  // G60: the pointer jumps onto the yes button as the box opens.
  kit::Options o;
  o.headless = true;
  kit::configure(o);
  // With G(60) set, opening the box moves the headless pointer to one pixel inside the yes button.
  core::G(60) = 1;
  showConfirmText("?", kConfirmExit);
  int x = 0, y = 0;
  kit::mousePosition(x, y);
  EXPECT_EQ(x, confirmBox.yesX + 1);
  EXPECT_EQ(y, confirmBox.yesY + 1);
  closeConfirm();
}
