// Click maps: the "_MAP" definitions, types 0, 1 and 2, conditions, fades, the end that
// leaves the map as the background, and maps that are broken.
#include "choices_fixture.h"

namespace velt::choices::testing {
namespace {

constexpr const char* kMapScript = "@CLICKMAP MAP1\n{\n<A\n!V2=1\n<(V1=9)Hidden\n!V2=8\n<B\n!V2=2\n<CANCEL\n!V2=7\n}\n!V3=5\n=\n";
constexpr uint32_t kBase = 0xFF000080u, kHover = 0xFF00FF00u, kThird = 0xFFFF0000u;

class Map : public ChoiceGame {
 protected:
  void SetUp() override {
    ChoiceGame::SetUp();
    pictures["MBASE"] = {800, 600, kBase};
    pictures["MHOVER"] = {800, 600, kHover};
    pictures["MTHIRD"] = {800, 600, kThird};
    pictures["P1"] = {50, 40, 0xFFFF00FFu};
    pictures["P2"] = {60, 30, 0xFF00FFFFu};
    pictures["OBJPIC"] = {20, 20, 0xFFFFFFFFu};
  }
  // Lines 1 and 3 belong to items A and B; line 2 to the item whose condition fails and
  // line 4 to CANCEL, both passed over.
  void map(const std::string& body) { add("_MAP", "#RULE_ETC\n:OTHER\nTYPE:1\n:MAP1\n" + body + ":LAST\n"); }
};

TEST_F(Map, TypeZeroAreasHighlightAndFade) {
  map("GRA:MBASE,MHOVER\n*,100,100,200,150\n0,0,0,10,10\n0,300,100,400,150\n0,0,0,10,10\n");
  start(kMapScript);
  ASSERT_EQ(play.gameMode, kModeClickMap);
  const std::vector<ShownItem> items = shownItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].x1, 100);
  EXPECT_EQ(items[1].x1, 300);
  EXPECT_EQ(items[1].text, "B");
  frame();
  EXPECT_EQ(px(150, 120), kBase & 0xFFFFFFu);
  // Golden frame of the hovered map: the highlight only inside the hovered area.
  moveTo(150, 120);
  frame();
  EXPECT_EQ(px(100, 100), kHover & 0xFFFFFFu);
  EXPECT_EQ(px(199, 149), kHover & 0xFFFFFFu);
  EXPECT_EQ(px(200, 120), kBase & 0xFFFFFFu);
  EXPECT_EQ(px(99, 120), kBase & 0xFFFFFFu);
  EXPECT_EQ(px(350, 120), kBase & 0xFFFFFFu);
  // The fade flag: 16 more frames fading out after the pointer left.
  moveTo(10, 10);
  int shown = 0;
  uint32_t last = 0xFFFFFFFF;
  for (int f = 0; f < 20; ++f) {
    frame();
    const uint32_t green = (px(150, 120) >> 8) & 0xFF;
    if (green != 0) {
      ++shown;
      EXPECT_LT(green, last) << f;
      last = green;
    }
  }
  EXPECT_EQ(shown, 16);
  // Without the flag the highlight goes at once.
  moveTo(350, 120);
  frame();
  EXPECT_EQ(px(350, 120), kHover & 0xFFFFFFu);
  moveTo(10, 10);
  frame();
  EXPECT_EQ(px(350, 120), kBase & 0xFFFFFFu);
}

TEST_F(Map, ClickRunsTheAreasItemAndTheMapStaysAsTheBackground) {
  map("GRA:MBASE,MHOVER\n*,100,100,200,150\n0,0,0,10,10\n0,300,100,400,150\n");
  start(kMapScript);
  moveTo(350, 120);
  click(1);
  EXPECT_EQ(V(2), 2);
  EXPECT_EQ(V(3), 5);
  EXPECT_EQ(sounds(), (std::vector<int>{4, 3}));
  frame();
  EXPECT_EQ(px(350, 120), kBase & 0xFFFFFFu);  // the map, unhighlighted, as the background
  EXPECT_EQ(px(5, 5), kBase & 0xFFFFFFu);
  start(kMapScript);
  click(2);  // right click: the CANCEL item
  EXPECT_EQ(V(2), 7);
}

TEST_F(Map, TypeOneDrawsPartsAndTheHoverPart) {
  map("TYPE:1\nGPARTS:MBASE,P1,P2\n100,100,1,300,300,2\n0,0,1,0,0,2\n200,100,1,0,0,0\n");
  start(kMapScript);
  const std::vector<ShownItem> items = shownItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].x2, 150);  // the part's size
  EXPECT_EQ(items[0].y2, 140);
  frame();
  EXPECT_EQ(px(100, 100), 0xFF00FFu);
  EXPECT_EQ(px(149, 139), 0xFF00FFu);
  EXPECT_EQ(px(150, 100), kBase & 0xFFFFFFu);
  EXPECT_EQ(px(300, 300), kBase & 0xFFFFFFu);
  moveTo(120, 120);
  frame();
  EXPECT_EQ(px(300, 300), 0x00FFFFu);  // the hover part at its own place
  EXPECT_EQ(px(359, 329), 0x00FFFFu);
  EXPECT_EQ(px(100, 100), 0xFF00FFu);
}

TEST_F(Map, TypeTwoCopiesTheThirdPictureAndObjLinesFollowTheirConditions) {
  map("TYPE:2\nGRA:MBASE,MHOVER,MTHIRD,F,0\nOBJ:V1=1,OBJPIC,0,10,10\nOBJ:V1=2,OBJPIC,0,40,10\n100,100,200,150\n");
  start("!V1=1\n" + std::string(kMapScript));
  frame();
  EXPECT_EQ(px(150, 120), kThird & 0xFFFFFFu);
  EXPECT_GE(px(15, 15) & 0xFF, 0xF0u);  // the white object over the blue base
  EXPECT_EQ(px(45, 15), kBase & 0xFFFFFFu);
}

TEST_F(Map, BrokenMapsAreReportedAndNeverStopTheGame) {
  // A name that is not there: reported, no map, the script goes on past the block.
  map("GRA:MBASE,MHOVER\n100,100,200,150\n");
  start("@CLICKMAP NOPE\n{\n<A\n!V2=1\n}\n!V3=5\n=\n");
  EXPECT_TRUE(reported(U(u8"CMAP NOPEがない")));
  EXPECT_EQ(V(2), 0);
  EXPECT_EQ(V(3), 5);

  // Missing pictures, too many parts and areas off the screen: reported, the map works.
  reports.texts.clear();
  map("GRA:GONE,ALSOGONE\nGPARTS:GONE,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1,P1\n"
      "0,700,500,900,700\n0,0,0,0,0\n0,-50,-50,-10,-10\n");
  start(kMapScript);
  ASSERT_EQ(play.gameMode, kModeClickMap);
  EXPECT_TRUE(reported("GONE"));
  EXPECT_TRUE(reported("19"));
  EXPECT_TRUE(reported("outside the screen"));
  const std::vector<ShownItem> items = shownItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].x2, 800);  // clipped to the screen
  moveTo(750, 550);
  frame();
  click(1);
  EXPECT_EQ(V(2), 1);

  // No "_MAP" at all.
  scripts.erase("_MAP");
  reports.texts.clear();
  start(kMapScript);
  EXPECT_TRUE(reported(U(u8"CMAP MAP1がない")));
  EXPECT_EQ(play.gameMode, kModeScript);
}

TEST_F(Map, OldLayoutReadsTheSameKeys) {
  add("_MAP", "#RULE_MAP_OLD\n:MAP1\nGRA:MBASE,MHOVER,5\n0,100,100,200,150\n0,0,0,1,1\n0,300,100,400,150\n");
  start(kMapScript);
  EXPECT_EQ(state.mapEffect, 5);
  EXPECT_EQ(shownItems().size(), 2u);
}

}  // namespace
}  // namespace velt::choices::testing
