// The choice menu: layout, cancel, hover and decide sounds, the click path, Tab, drawing.
#include "choices_fixture.h"

namespace velt::choices::testing {
namespace {

// V1 starts at 0, so the item guarded by V1=9 is skipped and only First, Second and Third are laid
// out; the line after the block sets V3=5 whichever item runs.
constexpr const char* kMenu =
    "@SELECT\n{\n<First\n!V2=1\n<(V1=9)Hidden\n!V2=8\n<Second\n!V2=2\n<Third\n!V2=3\n<CANCEL\n!V2=7\n}\n!V3=5\n=\n";
// With no CANCEL item, a right click has nothing to choose.
constexpr const char* kNoCancel = "@SELECT\n{\n<First\n!V2=1\n<Second\n!V2=2\n<Third\n!V2=3\n}\n!V3=5\n=\n";

constexpr uint32_t kFrame = 0xFF2040A0u, kHoverFrame = 0xFFE0A020u;

// Both frame pictures are 300 by 40. With a centre at 200 and a gap of 20, the items' tops land at
// 110, 170 and 230, 60 apart.
class Menu : public ChoiceGame {
 protected:
  void SetUp() override {
    ChoiceGame::SetUp();
    pictures["SYS_SEL"] = {300, 40, kFrame};
    pictures["SYS_SEL2"] = {300, 40, kHoverFrame};
    settings.choiceCentreY = 200;
    settings.choiceGap = 20;
  }
  // The pointer into item k (1-based) of the layout below.
  void moveToItem(int k) { moveTo(260, 115 + 60 * (k - 1)); }
};

TEST_F(Menu, ThreeItemsAroundTheCentreAndCancelIsNotLaidOut) {
  start(kMenu);
  ASSERT_EQ(play.gameMode, kModeChoice);
  const std::vector<ShownItem> items = shownItems();
  ASSERT_EQ(items.size(), 3u);  // the false item and CANCEL are not shown
  const int ys[] = {110, 170, 230};
  const char* texts[] = {"First", "Second", "Third"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i].text, texts[i]);
    EXPECT_EQ(items[i].y1, ys[i]);
    EXPECT_EQ(items[i].y2, ys[i] + 40);
    EXPECT_EQ(items[i].x1, 250);  // centred: (800 - 300) / 2
    EXPECT_EQ(items[i].x2, 550);
  }
  frame();
  EXPECT_EQ(px(251, 111), kFrame & 0xFFFFFFu);
  // A fourth item would start at 290, so (251, 291) would be inside it; the pixel staying black
  // shows CANCEL takes no place.
  EXPECT_EQ(px(251, 291), 0u);  // no fourth button where CANCEL would have gone
  // Item 1 covers y 110 to 149 and item 2 starts at 170, so y 160 lies in the 20-pixel gap.
  EXPECT_EQ(px(251, 160), 0u);  // the gap
}

TEST_F(Menu, RightClickTakesCancelOnlyWhenThereIsOne) {
  struct Case {
    const char* name;
    const char* script;
    int mode, v2, v3;
  } cases[] = {{"with CANCEL", kMenu, kModeScript, 7, 5}, {"without CANCEL", kNoCancel, kModeChoice, 0, 0}};
  for (const Case& c : cases) {
    // SetUp runs again for each case, resetting the engine life so variables and sounds from the
    // first case don't reach the second.
    SetUp();
    start(c.script);
    moveToItem(2);
    click(2);
    EXPECT_EQ(play.gameMode, c.mode) << c.name;
    EXPECT_EQ(V(2), c.v2) << c.name;
    EXPECT_EQ(V(3), c.v3) << c.name;
    if (c.mode == kModeChoice) {
      EXPECT_EQ(shownItems().size(), 3u) << c.name;  // still open
    }
    const std::vector<int> played = sounds();
    // Sound 3 is the decide sound; a right click that takes CANCEL still plays none.
    EXPECT_EQ(std::count(played.begin(), played.end(), 3), 0) << c.name;  // no decide sound
  }
}

// Sound 4 plays each time a different item becomes hovered. Moving within the same item, into the
// gap at y 165 or off the menu adds nothing.
TEST_F(Menu, HoverSoundOncePerNewItemAndNotWhenLeaving) {
  start(kNoCancel);
  moveTo(10, 10);
  EXPECT_TRUE(sounds().empty());
  moveToItem(1);
  EXPECT_EQ(hoverItem(), 1);
  moveTo(262, 118);  // within the same item
  moveToItem(2);
  EXPECT_EQ(hoverItem(), 2);
  EXPECT_EQ(sounds(), (std::vector<int>{4, 4}));
  moveTo(262, 165);  // the gap between two items
  moveTo(10, 10);
  EXPECT_EQ(hoverItem(), 0);
  EXPECT_EQ(sounds(), (std::vector<int>{4, 4}));
}

TEST_F(Menu, LeftClickOnAnItemRunsItsBodyWithTheDecideSound) {
  start(kMenu);
  // No item is under the pointer, so a left click leaves the menu open.
  click(1);  // nothing hovered: nothing happens
  EXPECT_EQ(play.gameMode, kModeChoice);
  moveToItem(3);
  click(1);
  EXPECT_EQ(play.gameMode, kModeScript);
  EXPECT_EQ(V(2), 3);
  EXPECT_EQ(V(3), 5);
  EXPECT_EQ(sounds(), (std::vector<int>{4, 3}));
  EXPECT_TRUE(shownItems().empty());
  EXPECT_EQ(state.frameD, -1);  // the menu's pictures are gone
}

TEST_F(Menu, ChooseGoesThroughTheClickPath) {
  start(kMenu);
  // Only three items are shown, so 4 is out of range and refused. 0 selects CANCEL, as the later
  // call shows. chooseItem does not run the body itself, so run() follows.
  EXPECT_FALSE(chooseItem(4));
  ASSERT_TRUE(chooseItem(2));
  run();
  EXPECT_EQ(V(2), 2);
  EXPECT_EQ(sounds(), (std::vector<int>{4, 3}));
  start(kMenu);
  ASSERT_TRUE(chooseItem(0));
  run();
  EXPECT_EQ(V(2), 7);
}

TEST_F(Menu, TabAndShiftTabWalkTheItemsAndEnterChooses) {
  start(kNoCancel);
  // The first Tab lights item 1. Three more go to 2, 3, then back to 1, and Shift+Tab from 1 goes
  // to 3.
  EXPECT_TRUE(engine::keyPress(kit::kKeyTab));
  EXPECT_EQ(hoverItem(), 1);
  engine::keyPress(kit::kKeyTab);
  engine::keyPress(kit::kKeyTab);
  engine::keyPress(kit::kKeyTab);  // wraps round
  EXPECT_EQ(hoverItem(), 1);
  input.shiftHeld = 1;
  engine::keyPress(kit::kKeyTab);
  EXPECT_EQ(hoverItem(), 3);
  input.shiftHeld = 0;
  int x = 0, y = 0;
  kit::mousePosition(x, y);
  // The pointer is put one pixel inside the hovered item's top-left corner: item 3 starts at (250,
  // 230).
  EXPECT_EQ(x, 251);  // the pointer is on the item
  EXPECT_EQ(y, 231);
  engine::keyPress(kit::kKeyEnter);
  run();
  EXPECT_EQ(V(2), 3);
  // Once the menu has closed, Tab is left for other handlers and keyPress returns false.
  EXPECT_FALSE(engine::keyPress(kit::kKeyTab));  // no menu: Tab is not taken
}

TEST_F(Menu, GoldenFramesNormalAndHovered) {
  start(kNoCancel);
  frame();
  // Each frame fills x 250 to 549 and y to y + 39. The pixels one step outside on all four sides
  // stay black.
  for (int k = 0; k < 3; ++k) {
    const int y = 110 + 60 * k;
    EXPECT_EQ(px(250, y), kFrame & 0xFFFFFFu) << k;
    EXPECT_EQ(px(549, y + 39), kFrame & 0xFFFFFFu) << k;
    EXPECT_EQ(px(249, y), 0u) << k;
    EXPECT_EQ(px(550, y), 0u) << k;
    EXPECT_EQ(px(300, y - 1), 0u) << k;
    EXPECT_EQ(px(300, y + 40), 0u) << k;
  }
  moveToItem(2);
  frame();
  EXPECT_EQ(px(250, 110), kFrame & 0xFFFFFFu);
  EXPECT_EQ(px(250, 170), kHoverFrame & 0xFFFFFFu);
  EXPECT_EQ(px(549, 209), kHoverFrame & 0xFFFFFFu);
  EXPECT_EQ(px(250, 230), kFrame & 0xFFFFFFu);
}

// Without SYS_SEL2 the hovered item is drawn with the normal frame and not left blank.
TEST_F(Menu, MissingHoverFrameKeepsTheNormalFrame) {
  pictures.erase("SYS_SEL2");
  start(kNoCancel);
  moveToItem(1);
  frame();
  EXPECT_EQ(px(250, 110), kFrame & 0xFFFFFFu);
}

TEST_F(Menu, PointerOnTheFirstItemWhenTheSettingAsksAndSkipEndsUnlessKept) {
  // With G(60) set, the pointer starts one pixel inside item 1, at (251, 111). Choosing then turns
  // skipping off unless G(55) is set.
  G(60) = 1;
  play.skipOn = 1;
  start(kNoCancel);
  int x = 0, y = 0;
  kit::mousePosition(x, y);
  EXPECT_EQ(x, 251);
  EXPECT_EQ(y, 111);
  moveTo(x, y);
  click(1);
  EXPECT_EQ(V(2), 1);
  EXPECT_EQ(play.skipOn, 0);
  G(55) = 1;
  play.skipOn = 1;
  start(kNoCancel);
  chooseItem(1);
  EXPECT_EQ(play.skipOn, 1);
}

TEST_F(Menu, NestedChoiceBlocksKeepTheOuterItems) {
  // Choosing Outer1 opens the inner menu in place of the outer items. After Inner2 runs, the rest
  // of Outer1's body sets V4 and the line after the outer block sets V3. Outer2's body is never
  // reached.
  start("@SELECT\n{\n<Outer1\n@SELECT\n{\n<Inner1\n!V2=1\n<Inner2\n!V2=2\n}\n!V4=1\n<Outer2\n!V2=9\n}\n!V3=5\n=\n");
  ASSERT_TRUE(chooseItem(1));
  run();
  ASSERT_EQ(shownItems().size(), 2u);
  EXPECT_EQ(shownItems()[1].text, "Inner2");
  ASSERT_TRUE(chooseItem(2));
  run();
  EXPECT_EQ(V(2), 2);
  EXPECT_EQ(V(4), 1);
  EXPECT_EQ(V(3), 5);
}

}  // namespace
}  // namespace velt::choices::testing
