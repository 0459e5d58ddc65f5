// Buttons, sliders and page arrows of the system screens.
#include "system/widgets.h"

#include <algorithm>

#include "kit/kit.h"

namespace velt::system {

// The vector holds pointers, so the flags change on the caller's buttons. A disabled button never
// counts as hovered. When two entered buttons overlap, the later index is returned.
int hoverButtons(std::vector<Button*> buttons, int mouseX, int mouseY) {
  int entered = -1;
  for (size_t i = 0; i < buttons.size(); ++i) {
    Button& b = *buttons[i];
    const bool inside = b.enabled && b.area.contains(mouseX, mouseY);
    if (inside && !b.hovered) entered = static_cast<int>(i);
    b.hovered = inside;
  }
  return entered;
}

int pressButtons(std::vector<Button*> buttons, int mouseX, int mouseY) {
  int hit = -1;
  for (size_t i = 0; i < buttons.size(); ++i) {
    Button& b = *buttons[i];
    // held is recomputed for every button, so a press outside all of them clears every held flag.
    // The last button under the pointer is the one returned.
    b.held = b.enabled && b.area.contains(mouseX, mouseY);
    if (b.held) hit = static_cast<int>(i);
  }
  return hit;
}

int releaseButtons(std::vector<Button*> buttons, int mouseX, int mouseY) {
  int clicked = -1;
  for (size_t i = 0; i < buttons.size(); ++i) {
    Button& b = *buttons[i];
    // A click needs held from the press and the pointer still inside on release. held is cleared
    // on every button, so each press makes at most one click.
    if (b.held && b.enabled && b.area.contains(mouseX, mouseY)) clicked = static_cast<int>(i);
    b.held = false;
  }
  return clicked;
}

void drawButton(const Button& b, int originX, int originY) {
  // Priority is disabled, then pressed, then hover, then normal. A missing pressed or hover
  // picture falls back to normal, but a missing disabled picture draws nothing.
  int picture = b.normal;
  if (!b.enabled)
    picture = b.disabled;
  else if (b.held && b.pressed >= 0)
    picture = b.pressed;
  else if (b.hovered && b.hover >= 0)
    picture = b.hover;
  if (picture >= 0) kit::drawGraph(originX + b.area.x, originY + b.area.y, picture, true);
}

bool sliderAt(Slider& s, int mouseX) {
  // Sliders with fewer than two steps or no width never change.
  if (s.steps < 2 || s.area.width <= 0) return false;
  const int offset = std::clamp(mouseX - s.area.x, 0, s.area.width - 1);
  // The offset maps linearly from 0 up to steps - 1 at the right edge: with width 101 and 256
  // steps, offset 50 gives 50 * 255 / 100 = 127. The 64-bit product cannot overflow.
  const int value = static_cast<int>(static_cast<long long>(offset) * (s.steps - 1) / std::max(1, s.area.width - 1));
  if (value == s.value) return false;
  s.value = value;
  return true;
}

void drawSlider(const Slider& s, int originX, int originY) {
  if (s.bar >= 0) kit::drawGraph(originX + s.area.x, originY + s.area.y, s.bar, true);
  if (s.knob < 0 || s.steps < 2) return;
  int kw = 0, kh = 0;
  kit::surfaceSize(s.knob, kw, kh);
  // This is the inverse of sliderAt: value 127 on a 101-wide, 256-step slider lands 127 * 100 /
  // 255 = 49 pixels in. The knob is centred on that point.
  const int x = s.area.x + static_cast<int>(static_cast<long long>(s.value) * (s.area.width - 1) / (s.steps - 1));
  kit::drawGraph(originX + x - kw / 2, originY + s.area.y + (s.area.height - kh) / 2, s.knob, true);
}

bool turnPage(PageArrows& arrows, int clicked) {
  if (arrows.pages <= 1) return false;
  // clicked 0 goes back; any other value goes forward.
  int page = arrows.page + (clicked == 0 ? -1 : 1);
  // With wrap, going back from page 0 lands on the last page. Without wrap the page clamps, and an
  // unchanged page returns false.
  if (page < 0) page = arrows.wrap ? arrows.pages - 1 : 0;
  if (page >= arrows.pages) page = arrows.wrap ? 0 : arrows.pages - 1;
  if (page == arrows.page) return false;
  arrows.page = page;
  return true;
}

}  // namespace velt::system
