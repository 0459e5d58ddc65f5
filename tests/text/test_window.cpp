// The message window: geometries, fades, the click-wait mark and the quick buttons.
#include "text/text_fixture.h"

namespace velt::test {
namespace {

using core::G;
using core::S;
using text::window;

void setShort(int offset, int v) {
  core::settings.config[static_cast<size_t>(offset)] = static_cast<uint8_t>(v & 0xFF);
  core::settings.config[static_cast<size_t>(offset + 1)] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

class Window : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    text::releaseWindow();
    S(14) = 0;
  }
  void TearDown() override {
    text::releaseWindow();
    TextTest::TearDown();
  }
  // A solid picture of w x h.
  static int picture(int w, int h, uint32_t colour) {
    const int img = kit::createImage(w, h);
    auto& px = kit::surface(img)->pixels;
    std::fill(px.begin(), px.end(), colour);
    return img;
  }
  void frame() { text::drawWindow(0, 0); }
};

TEST_F(Window, DefaultGeometryComesFromTheDescription) {
  const int values[12] = {26, 32, 20, 3, 16, 12, 40, 350, 540, 110, 8, -30};
  for (int i = 0; i < 12; ++i) setShort(528 + 2 * i, values[i]);
  text::applyGeometryValues(0);
  EXPECT_EQ(S(192), 26);
  EXPECT_EQ(S(193), 32);
  EXPECT_EQ(S(190), 20);
  EXPECT_EQ(S(191), 3);
  EXPECT_EQ(S(186), 16);
  EXPECT_EQ(S(187), 12);
  EXPECT_EQ(S(184), 40);
  EXPECT_EQ(S(185), 350);
  EXPECT_EQ(S(188), 540);
  EXPECT_EQ(S(189), 110);
  EXPECT_EQ(S(194), 8);
  EXPECT_EQ(S(195), -30);
  // With the automatic geometry the line length and count follow the text area.
  core::settings.config[523] = 1;
  text::applyGeometryValues(0);
  EXPECT_EQ(S(190), 540 / 26 - 1);
  EXPECT_EQ(S(191), (110 - 10) / 32);
  // The full-screen geometry puts the window at the corner.
  text::applyGeometryValues(1);
  EXPECT_EQ(S(184), 0);
  EXPECT_EQ(S(185), 0);
}

TEST_F(Window, FramesAreBuiltFromTheNineParts) {
  window.parts = kit::createImage(6, 6);
  kit::Surface* p = kit::surface(window.parts);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) p->row(y)[x] = 0xFF000000u | static_cast<uint32_t>((y / 2) * 3 + x / 2);
  const int f = text::buildFrame(11, 7);
  const kit::Surface* s = kit::surface(f);
  EXPECT_EQ(s->row(0)[0] & 0xFF, 0u);   // top-left corner
  EXPECT_EQ(s->row(0)[5] & 0xFF, 1u);   // top edge
  EXPECT_EQ(s->row(0)[10] & 0xFF, 2u);  // top-right corner
  EXPECT_EQ(s->row(3)[0] & 0xFF, 3u);   // left edge
  EXPECT_EQ(s->row(3)[5] & 0xFF, 4u);   // inside
  EXPECT_EQ(s->row(3)[10] & 0xFF, 5u);  // right edge
  EXPECT_EQ(s->row(6)[10] & 0xFF, 8u);  // bottom-right corner
  kit::deleteSurface(f);
}

TEST_F(Window, OpenAndCloseFadeByTheRefreshRate) {
  window.level = 0;
  text::fadeWindowIn(500);  // 500 / 60 = 8 frames
  EXPECT_EQ(window.framesLeft, 8);
  EXPECT_EQ(S(14), 0);
  for (int i = 0; i < 7; ++i) frame();
  EXPECT_EQ(S(14), 0);
  EXPECT_TRUE(text::fadeRunning());
  frame();
  EXPECT_EQ(S(14), 1);
  EXPECT_EQ(window.level, 0xFFFF);
  EXPECT_FALSE(text::fadeRunning());
  text::fadeWindowIn(500);  // already shown: nothing
  EXPECT_EQ(window.framesLeft, 0);

  text::fadeWindowOut(1000);
  EXPECT_EQ(S(14), 0);
  EXPECT_EQ(window.framesLeft, 16);
  for (int i = 0; i < 16; ++i) frame();
  EXPECT_EQ(window.level, 0);
  text::fadeWindowOut(1000);  // hidden and no fade: nothing
  EXPECT_EQ(window.framesLeft, 0);
  text::fadeWindowIn(100);  // under two frames: at once
  EXPECT_EQ(S(14), 1);
  EXPECT_EQ(window.level, 0xFFFF);
  text::fadeWindowOut(0);
  core::play.skipOn = 1;
  text::fadeWindowIn(500);  // skipping: at once
  EXPECT_EQ(S(14), 1);
}

// WIN_OPEN 500 at 60 Hz: the frame's opacity rises over 8 frames, exactly as the level says.
TEST_F(Window, TheFrameFadesInOverEightFrames) {
  window.frame = picture(100, 40, 0xFFFFFFFFu);
  S(184) = 10, S(185) = 300;
  G(67) = 255;
  window.level = 0;
  text::fadeWindowIn(500);
  const int step = 0xFFFF / 8;
  for (int i = 1; i <= 8; ++i) {
    kit::setDrawTarget(kit::kBackBuffer);
    kit::clearDrawScreen();
    frame();
    const int level = i < 8 ? step * i : 0xFFFF;
    const int opacity = (level * 255) >> 16;
    const uint32_t px = kit::surface(kit::kBackBuffer)->row(310)[50] & 0xFF;
    EXPECT_EQ(static_cast<int>(px), (255 * opacity * 255 + 32512) / 65025) << "frame " << i;
  }
}

TEST_F(Window, TheClickWaitMarkCycles) {
  window.clickMark = kit::createImage(40, 10);
  kit::Surface* m = kit::surface(window.clickMark);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) m->row(y)[x] = 0xFF000000u | static_cast<uint32_t>(x / 10 + 1);
  window.clickCells = 4, window.clickCellWidth = 10, window.clickHeight = 10;
  core::settings.config[589] = 4;
  core::settings.config[590] = 2;  // frames per cell
  setShort(616, 5);
  setShort(618, 6);
  S(14) = 1;
  S(184) = 100, S(185) = 200;
  core::play.waitMode = 1;
  auto shownCells = [&](int frames) {
    std::vector<int> cells;
    for (int i = 0; i < frames; ++i) {
      kit::setDrawTarget(kit::kBackBuffer);
      kit::clearDrawScreen();
      frame();
      cells.push_back(static_cast<int>(kit::surface(kit::kBackBuffer)->row(206)[105] & 0xFF) - 1);
    }
    return cells;
  };
  EXPECT_EQ(shownCells(10), (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 0, 0, 1}));
  EXPECT_TRUE(text::clickMarkShowing());
  core::settings.config[588] = 1;  // ping-pong: 0 1 2 3 2 1 0 ...
  window.clickCell = 0, window.clickCounter = 0;
  EXPECT_EQ(shownCells(14), (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 2, 2, 1, 1, 0, 0, 1}));
  // Not while typing, skipping, or without a wait.
  core::play.typingState = 1;
  EXPECT_FALSE(text::clickMarkShowing());
  core::play.typingState = 0;
  core::play.waitMode = 0;
  EXPECT_FALSE(text::clickMarkShowing());
  EXPECT_EQ(shownCells(1), std::vector<int>{-1});
}

TEST_F(Window, QuickButtonsHoverZoomAndHideInARecollection) {
  for (int n = 0; n < 8; ++n) {
    auto& b = window.buttons[n];
    b.pictures[0] = picture(20, 10, 0xFF0000FFu);
    b.pictures[1] = picture(20, 10, 0xFF00FF00u);
    b.state = 0;
    b.width = 20, b.height = 10;
    b.x = 30 * n, b.y = 0;
  }
  S(14) = 1;
  S(1) = 1;
  S(184) = 100, S(185) = 400;
  core::input.mouseX = 100 + 30 * 2 + 5;
  core::input.mouseY = 405;
  text::hoverUpdate();
  EXPECT_EQ(window.hovered, 3);
  EXPECT_EQ(window.buttons[2].state, 1);
  // With byte 622 = 40 a hovered button grows to 1.4 times in 4 frames and back in 8.
  window.zoomMax = 40;
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(window.buttons[2].zoom, 40);
  frame();
  EXPECT_EQ(window.buttons[2].zoom, 40);
  core::input.mouseX = 0;
  text::hoverUpdate();
  EXPECT_EQ(window.hovered, 0);
  for (int i = 0; i < 7; ++i) frame();
  EXPECT_EQ(window.buttons[2].zoom, 5);
  frame();
  EXPECT_EQ(window.buttons[2].zoom, 0);
  // During a recollection buttons 5 to 8 are neither hovered nor drawn.
  S(1) = 2;
  core::input.mouseX = 100 + 30 * 5 + 5;
  text::hoverUpdate();
  EXPECT_EQ(window.hovered, 0);
  kit::setDrawTarget(kit::kBackBuffer);
  kit::clearDrawScreen();
  frame();
  EXPECT_EQ(kit::surface(kit::kBackBuffer)->row(405)[100 + 30 * 5 + 5] & 0xFFFFFF, 0u);
  EXPECT_EQ(kit::surface(kit::kBackBuffer)->row(405)[100 + 5] & 0xFFFFFF, 0x0000FFu);
  // Quick save and load are not offered outside normal play.
  S(1) = 0;
  core::input.mouseX = 100 + 30 * 4 + 5;
  text::hoverUpdate();
  EXPECT_EQ(window.hovered, 0);
}

TEST_F(Window, TheSkipAndAutoButtons) {
  S(14) = 1;
  S(1) = 1;
  S(809) = 1;  // the current text was read
  G(65) = 0;
  text::runQuickAction(1);
  EXPECT_EQ(core::play.skipOn, 1);
  text::runQuickAction(1);
  EXPECT_EQ(core::play.skipOn, 0);
  S(809) = 0;
  text::runQuickAction(1);
  EXPECT_EQ(core::play.skipOn, 0);
  G(65) = 1;
  text::runQuickAction(1);
  EXPECT_EQ(core::play.skipRequest, 1);
  EXPECT_EQ(core::play.skipOn, 0);
  G(69) = 95;
  core::play.waitMode = 1;
  text::runQuickAction(4);
  EXPECT_EQ(core::play.autoUnit, (255 - 95) / 16 + 1);
  EXPECT_EQ(core::play.autoCountdown, 5 * (core::play.autoUnit + 1));
  core::play.typingState = 1;
  text::runQuickAction(4);
  EXPECT_EQ(core::play.autoUnit, 0);
  EXPECT_EQ(core::play.typingState, 2);
  // Hiding the window.
  text::runQuickAction(2);
  EXPECT_EQ(core::play.sysScreen, 1);
  EXPECT_EQ(S(14), 0);
  // No action while a system screen is open.
  text::runQuickAction(4);
  EXPECT_EQ(core::play.autoUnit, 0);
}

TEST(PanicPicture, BmpFilesAreReadSafely) {
  // A 2 x 2 24-bit picture, bottom-up.
  std::vector<uint8_t> bmp(54 + 16, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[18] = 2, bmp[22] = 2;
  bmp[26] = 1, bmp[28] = 24;
  const uint8_t pixels[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  std::copy(pixels, pixels + 16, bmp.begin() + 54);
  std::string why;
  const int img = text::decodeBmp(bmp, why);
  ASSERT_GE(img, 0) << why;
  const kit::Surface* s = kit::surface(img);
  EXPECT_EQ(s->row(1)[0], 0xFFFF0000u);  // the bottom row comes first
  EXPECT_EQ(s->row(1)[1], 0xFF00FF00u);
  EXPECT_EQ(s->row(0)[0], 0xFF0000FFu);
  kit::deleteSurface(img);
  // Cut short, absurdly large, or of an unknown kind: refused with a reason.
  for (auto change : std::vector<std::pair<size_t, uint8_t>>{{60, 0}, {21, 0x7F}, {28, 16}, {10, 200}}) {
    auto bad = bmp;
    if (change.first == 60)
      bad.resize(60);
    else
      bad[change.first] = change.second;
    why.clear();
    EXPECT_EQ(text::decodeBmp(bad, why), -1);
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace velt::test
