// The system screens' widgets: hover entry, click inside the pressed button, sliders, pages.
#include <gtest/gtest.h>

#include "system/widgets.h"

namespace velt::system {
namespace {

TEST(Widgets, HoverReportsOnlyTheButtonEnteredAndClicksNeedPressAndReleaseInside) {
  Button a, b;
  a.area = {10, 10, 50, 20};
  b.area = {10, 40, 50, 20};
  EXPECT_EQ(hoverButtons({&a, &b}, 15, 15), 0);
  EXPECT_EQ(hoverButtons({&a, &b}, 16, 15), -1);  // still over a: no second entry
  EXPECT_EQ(hoverButtons({&a, &b}, 15, 45), 1);
  EXPECT_FALSE(a.hovered);

  EXPECT_EQ(pressButtons({&a, &b}, 15, 15), 0);
  EXPECT_EQ(releaseButtons({&a, &b}, 15, 45), -1);  // released over another button
  EXPECT_EQ(pressButtons({&a, &b}, 15, 45), 1);
  EXPECT_EQ(releaseButtons({&a, &b}, 20, 50), 1);

  b.enabled = false;
  EXPECT_EQ(pressButtons({&a, &b}, 15, 45), -1);
  EXPECT_EQ(hoverButtons({&a, &b}, 15, 45), -1);
}

TEST(Widgets, SliderValuesSpanTheBarAndClampOutside) {
  Slider s;
  s.area = {100, 0, 256, 10};
  s.steps = 256;
  EXPECT_FALSE(sliderAt(s, 50));  // left of the bar: 0, unchanged
  EXPECT_TRUE(sliderAt(s, 355));
  EXPECT_EQ(s.value, 255);
  EXPECT_TRUE(sliderAt(s, 228));
  EXPECT_EQ(s.value, 128);
  EXPECT_FALSE(sliderAt(s, 228));
}

TEST(Widgets, PagesWrapOrStopAtTheEnds) {
  PageArrows p;
  p.pages = 3;
  EXPECT_TRUE(turnPage(p, 0));
  EXPECT_EQ(p.page, 2);
  EXPECT_TRUE(turnPage(p, 1));
  EXPECT_EQ(p.page, 0);
  p.wrap = false;
  EXPECT_FALSE(turnPage(p, 0));
  p.pages = 1;
  EXPECT_FALSE(turnPage(p, 1));
}

}  // namespace
}  // namespace velt::system
