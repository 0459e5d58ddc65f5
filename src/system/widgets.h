// Widgets the system screens share: buttons with hover and press pictures, sliders, and the
// page arrows of paged screens. A screen keeps its widgets, feeds them the pointer and the
// buttons, and draws them; the widgets know nothing of the screen that holds them.
#pragma once

#include <vector>

namespace velt::system {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// A button: a rectangle of the screen with a picture for each state (any may be -1, which
// leaves that state undrawn). Hover is where the pointer is; a click is a press and release
// of the left button inside it.
struct Button {
  Rect area;
  int normal = -1, hover = -1, pressed = -1, disabled = -1;  // drawables
  bool enabled = true;
  bool hovered = false;
  bool held = false;
};

// A horizontal slider of `steps` values (0..steps-1) along its area; the knob picture is
// centred on the value's position.
struct Slider {
  Rect area;
  int steps = 256;
  int value = 0;
  int bar = -1, knob = -1;  // drawables
  bool dragging = false;
};

// Page arrows and the page number of a paged screen (save slots, gallery pages).
struct PageArrows {
  Button previous, next;
  int page = 0;
  int pages = 1;
  bool wrap = true;  // next on the last page goes to the first
};

// Pointer moved: updates hover. -> the index of the button the pointer entered, else -1
// (a screen plays its hover sound for it).
int hoverButtons(std::vector<Button*> buttons, int mouseX, int mouseY);
// Left button pressed or released at (x, y). -> the index of the button clicked (released
// inside the button it was pressed in), else -1.
int pressButtons(std::vector<Button*> buttons, int mouseX, int mouseY);
int releaseButtons(std::vector<Button*> buttons, int mouseX, int mouseY);
// Draws a button's picture for its state at its area's corner, moved by the screen origin.
void drawButton(const Button& b, int originX, int originY);

// The value under x, clamped to the slider; -> true when it changed.
bool sliderAt(Slider& s, int mouseX);
void drawSlider(const Slider& s, int originX, int originY);

// Arrow clicks turn the page; -> true when the page changed.
bool turnPage(PageArrows& arrows, int clicked);  // clicked: 0 previous, 1 next

}  // namespace velt::system
