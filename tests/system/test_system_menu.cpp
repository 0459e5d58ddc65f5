// The right-click system menu: who opens it, what it greys, what its items run.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/state.h"
#include "core/variables.h"
#include "engine/life.h"
#include "kit/kit.h"
#include "system/system.h"
#include "system/system_menu.h"

using namespace velt;
using namespace velt::system;

namespace {

struct Menu : ::testing::Test {
  void SetUp() override {
    engine::resetEngineLife();
    kit::Options o;
    o.headless = true;
    kit::configure(o);
    kit::setGraphMode(800, 600);
    core::process.screenWidth = 800;
    core::process.screenHeight = 600;
    core::play.gameMode = core::kModeScript;
    core::settings.config[609] = 1;  // the description enables the menu
    core::S(1) = 1;                   // a story is in play
  }
  void TearDown() override { engine::resetEngineLife(); }
  void pointer(int x, int y) {
    core::input.mouseX = x;
    core::input.mouseY = y;
    systemPanelMove();
  }
};

}  // namespace

TEST_F(Menu, TheDescriptionAndThePlayContextDecide) {
  core::settings.config[609] = 0;
  EXPECT_FALSE(systemPanelEnabled());
  core::settings.config[609] = 1;
  EXPECT_TRUE(systemPanelEnabled());
  core::S(1) = 0;  // no story: the right button goes on to the game
  EXPECT_FALSE(systemPanelPress(2));
  EXPECT_EQ(systemMenu.kind, 0);
  core::S(1) = 1;
  EXPECT_FALSE(systemPanelPress(1));  // a left click with the menu closed is the game's
  EXPECT_TRUE(systemPanelPress(2));
  EXPECT_EQ(systemMenu.kind, 1);
}

TEST_F(Menu, TheListOpensAtThePointerOnScreenAndItsItemsRun) {
  core::input.mouseX = 790;
  core::input.mouseY = 590;
  ASSERT_TRUE(systemPanelPress(2));
  ASSERT_EQ(systemMenu.kind, 1);
  // Four items without a quick-save page: 80 x 82, kept on the screen.
  EXPECT_EQ(systemMenu.x, 720);
  EXPECT_EQ(systemMenu.y, 600 + 2 - 80);
  EXPECT_GE(systemMenu.picture, 0);
  pointer(systemMenu.x + 10, systemMenu.y + 1 + 20 * 2 + 5);  // the third row: "オート"
  EXPECT_EQ(systemMenu.hover, 3);
  EXPECT_EQ(core::play.autoUnit, 0);
  EXPECT_TRUE(systemPanelPress(1));
  EXPECT_EQ(systemMenu.kind, 0);
  EXPECT_NE(core::play.autoUnit, 0) << "auto mode switched on";
  // A right click on an open list only closes it.
  ASSERT_TRUE(systemPanelPress(2));
  pointer(systemMenu.x + 10, systemMenu.y + 1 + 20 * 2 + 5);
  EXPECT_TRUE(systemPanelPress(2));
  EXPECT_EQ(systemMenu.kind, 0);
  EXPECT_NE(core::play.autoUnit, 0);
}

TEST_F(Menu, SaveControlGreysTheQuickItemsAndSkipWaitsForReadText) {
  core::settings.config[1530] = 10;  // save pages: ten, no automatic page, quick saves on 10
  core::settings.config[1532] = 10;
  core::S(0) = 2;
  core::S(809) = 0;  // the text shown has not been read
  core::input.mouseX = core::input.mouseY = 100;
  ASSERT_TRUE(systemPanelPress(2));
  const std::array<bool, 6> expected = {true, false, true, true, false, false};
  EXPECT_EQ(systemMenu.enabled, expected);
  pointer(110, 100 + 1 + 20 * 4 + 5);  // "Ｑセーブ" is grey: no hover
  EXPECT_EQ(systemMenu.hover, 0);
}

TEST_F(Menu, TheBarOpensAlongTheTopInFullScreenOnly) {
  pointer(300, 5);
  EXPECT_EQ(systemMenu.kind, 0) << "windowed: no bar";
  core::process.screenMode = 1;
  pointer(300, 5);
  ASSERT_EQ(systemMenu.kind, 2);
  pointer(16 + 120 * 4 + 10, 10);  // "設定"
  EXPECT_EQ(systemMenu.hover, 5);
  EXPECT_FALSE(systemPanelPress(2)) << "a right click is the game's";
  pointer(300, 40);  // below the bar: it closes
  EXPECT_EQ(systemMenu.kind, 0);
  // The bar's first item asks before the game ends (the move that opens the bar lights
  // nothing yet; the next one does).
  pointer(30, 5);
  EXPECT_EQ(systemMenu.hover, 0);
  pointer(31, 5);
  ASSERT_EQ(systemMenu.hover, 1);
  EXPECT_TRUE(systemPanelPress(1));
  EXPECT_EQ(systemMenu.kind, 0);
  EXPECT_NE(core::play.confirmActive, 0);
  EXPECT_FALSE(systemPanelPress(2)) << "the box holds the input";
}
