// The selection tree: levels, pages and page buttons, going back, leaving, broken files.
#include "choices_fixture.h"

namespace velt::choices::testing {
namespace {

// Chapter 1 has two page separators (three pages), chapter 2 none.
constexpr const char8_t* kTree =
    u8"#RULE_ETC\n"
    u8"EXIT:700,550,780,590\n"
    u8"PAGE:10,550,60,550,100,550,130,550,160,550\n"
    u8"●0,100,100,CH1,PANEL1\n"
    u8"○0,100,200,B1,PB1\n"
    u8"・0,100,300,E1,X\n"
    u8"・0,200,300,E2,X\n"
    u8"○0,200,200,B2,PB2\n"
    u8"▲0\n"
    u8"○0,100,200,B3,PB3\n"
    u8"▲0\n"
    u8"○0,100,200,B4,PB4\n"
    u8"●0,300,100,CH2,PANEL2\n"
    u8"○0,100,200,C2B1,PC1\n"
    u8"○0,200,200,C2B2,PC1\n";

class Tree : public ChoiceGame {
 protected:
  void SetUp() override {
    ChoiceGame::SetUp();
    for (const char* panel : {"CP01", "PANEL1", "PANEL2", "PB1", "PB2", "PC1"}) {
      pictures[panel] = {800, 600, 0xFF101010u};
      pictures[std::string(panel) + "_ONM"] = {80, 40, 0xFFFFFF00u};
      pictures[std::string(panel) + "_MASK"] = {80, 40, 0xFF000000u};
    }
    pictures["ST_EXIT"] = {80, 40, 0xFF0000FFu};
    pictures["ST_EXIT_ONM"] = {80, 40, 0xFF00FFFFu};
    for (const char* p : {"PG_L", "PG_L_ONM", "PG_R", "PG_R_ONM"}) pictures[p] = {30, 20, 0xFF808080u};
    for (int j = 1; j <= 10; ++j) {
      pictures["PG_P" + std::to_string(j)] = {20, 20, 0xFF404040u};
      pictures["PG_P" + std::to_string(j) + "_ONM"] = {20, 20, 0xFFC0C0C0u};
    }
    add("seltree", U(kTree));
  }
  void open() { start("!V1=1\n@SELTREE TREE\n!V2=V2+1\n=\n"); }
  void clickAt(int x, int y, int buttons = 1) {
    moveTo(x, y);
    click(buttons);
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (int i : state.tree.listed) out.push_back(state.tree.nodes[static_cast<size_t>(i)].label);
    return out;
  }
  using L = std::vector<std::string>;
};

TEST_F(Tree, ChaptersThenBranchesThenEntries) {
  open();
  ASSERT_EQ(play.gameMode, kModeSelTree);
  EXPECT_EQ(V(2), 0);  // the script waits
  EXPECT_EQ(labels(), (L{"CH1", "CH2"}));
  moveTo(110, 110);
  EXPECT_EQ(hoverItem(), 1);
  frame();
  EXPECT_EQ(px(110, 110), 0xFFFF00u);  // the highlight on the hovered box
  EXPECT_EQ(px(710, 560), 0x0000FFu);  // the exit button
  click(1);
  EXPECT_EQ(state.tree.level, 1);
  EXPECT_EQ(labels(), (L{"B1", "B2"}));
  clickAt(110, 210);
  EXPECT_EQ(state.tree.level, 2);
  EXPECT_EQ(labels(), (L{"E1", "E2"}));
  clickAt(110, 310);  // an entry: nothing happens
  EXPECT_EQ(state.tree.level, 2);
  EXPECT_EQ(play.gameMode, kModeSelTree);
}

TEST_F(Tree, PagesAndTheirButtons) {
  open();
  clickAt(310, 110);  // chapter 2: no separators, no page controls, branches up to the end
  EXPECT_EQ(state.tree.pages, 0);
  EXPECT_EQ(labels(), (L{"C2B1", "C2B2"}));
  moveTo(15, 555);
  EXPECT_EQ(hoverItem(), 0);
  frame();
  EXPECT_EQ(px(15, 555), 0x101010u);  // no arrow drawn
  click(2);
  clickAt(110, 110);  // chapter 1: two separators give three pages
  EXPECT_EQ(state.tree.pages, 3);
  EXPECT_EQ(state.tree.page, 0);
  const struct {
    int x, y, page;
    L labels;
  } steps[] = {{65, 555, 1, {"B3"}}, {65, 555, 2, {"B4"}}, {65, 555, 0, {"B1", "B2"}},  // next wraps
               {15, 555, 2, {"B4"}},                                                   // previous wraps
               {135, 555, 1, {"B3"}}};                                                 // page button 2
  for (const auto& s : steps) {
    clickAt(s.x, s.y);
    EXPECT_EQ(state.tree.page, s.page) << s.x;
    EXPECT_EQ(labels(), s.labels) << s.x;
  }
  moveTo(165, 555);  // page button 3 of 3 is there, the fourth is not
  EXPECT_EQ(hoverItem(), 105);
  moveTo(190, 555);
  EXPECT_EQ(hoverItem(), 0);
  frame();
  EXPECT_EQ(px(135, 555), 0xC0C0C0u);  // the current page's button lit
  EXPECT_EQ(px(105, 555), 0x404040u);
}

TEST_F(Tree, RightClickGoesBackKeepingNothingAndLeavingReturnsToTheScript) {
  open();
  clickAt(110, 110);
  clickAt(65, 555);  // page 1
  clickAt(110, 210, 2);  // right click on the branch level
  EXPECT_EQ(state.tree.level, 0);
  EXPECT_EQ(state.tree.page, 0);
  EXPECT_EQ(state.tree.pages, 0);
  EXPECT_EQ(labels(), (L{"CH1", "CH2"}));
  clickAt(110, 110);
  EXPECT_EQ(state.tree.page, 0);  // back at the chapter's first page
  EXPECT_EQ(labels(), (L{"B1", "B2"}));
  clickAt(710, 560);  // exit: one level back
  EXPECT_EQ(state.tree.level, 0);
  clickAt(710, 560);  // exit at the top: leave
  EXPECT_EQ(play.gameMode, kModeScript);
  EXPECT_EQ(V(2), 1);  // the script went on after SELTREE
  EXPECT_FALSE(state.treeOpen);
  // Opening again starts at the top.
  start("@SELTREE TREE\n=\n");
  EXPECT_EQ(state.tree.level, 0);
  EXPECT_EQ(labels(), (L{"CH1", "CH2"}));
}

TEST_F(Tree, BrokenDefinitionsAreReported) {
  scripts.erase("SELTREE");
  open();
  EXPECT_EQ(play.gameMode, kModeScript);
  EXPECT_EQ(V(2), 1);
  EXPECT_TRUE(reported("seltree"));

  std::string big = "#RULE_ETC\n";
  for (int i = 0; i < 520; ++i) big += U(u8"●0,0,0,C,CP01\n");
  add("seltree", big);
  pictures.erase("ST_EXIT");
  reports.texts.clear();
  open();
  ASSERT_EQ(play.gameMode, kModeSelTree);
  EXPECT_EQ(state.tree.nodes.size(), 500u);
  EXPECT_EQ(state.tree.listed.size(), 50u);
  EXPECT_TRUE(reported("500"));
  EXPECT_TRUE(reported("ST_EXIT"));
  frame();
  click(2);
  EXPECT_EQ(play.gameMode, kModeScript);
}

}  // namespace
}  // namespace velt::choices::testing
