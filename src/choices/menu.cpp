// The choice menu: a column of framed text buttons over the story scene (gameMode 2).
#include <algorithm>
#include <string>
#include <vector>

#include "choices/choices_local.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "graphics/graphics.h"
#include "kit/desktop.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/script_ops.h"
#include "text/text.h"

namespace velt::choices {

using namespace velt::core;

namespace {

// The two colours that fallbackFrame writes, as 32-bit pixel values, straight into the surface
// rows.
constexpr uint32_t kFallbackFill = 0xA0303848u;
constexpr uint32_t kFallbackEdge = 0xFFC0C8D8u;

// The button frame when the game has none: a dark translucent bar with a light edge.
int fallbackFrame() {
  // The 500 by 40 size becomes the button size, because openChoiceMenu reads it back through
  // surfaceSize; every item and its hit box then take it.
  const int img = kit::createImage(500, 40);
  if (kit::Surface* s = kit::surface(img)) {
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x) {
        const bool edge = x == 0 || y == 0 || x == s->width - 1 || y == s->height - 1;
        s->row(y)[x] = edge ? kFallbackEdge : kFallbackFill;
      }
  }
  return img;
}

// Keeps the low 24 bits of a system value and drops the top byte before the value is used as a
// text colour.
uint32_t colourOf(int value) { return static_cast<uint32_t>(value) & 0xFFFFFFu; }

}  // namespace

void openChoiceMenu() {
  // Any earlier menu is released first, so reopening never leaks its pictures; the depth check
  // below returns only after this.
  closeMenu();
  const int depth = script::callStack.blockDepth;
  // Choice levels are indexed by the current block depth; depth 0, and depths at or past
  // kChoiceLevels, open nothing and leave gameMode unchanged.
  if (depth < 1 || depth >= script::kChoiceLevels) return;
  const script::ChoiceLevel& level = script::interp.choices[static_cast<size_t>(depth)];
  // The offered count is clamped to 0..kMaxItems, and the level's texts and bodies are read only
  // up to that count.
  const int n = std::clamp(level.offered, 0, kMaxItems);
  state.cancelTarget = level.cancelTarget;
  // hover is 1-based: 0 means no item and i + 1 means item i, as drawMenu compares it.
  state.hover = 0;

  graphics::startTransition(2);
  // The frame picture sets the size of every button; a missing sys_sel gets fallbackFrame, while a
  // missing sys_sel2 only leaves frame2D at -1.
  state.frame = loadPicture("sys_sel");
  if (state.frame < 0) state.frame = fallbackFrame();
  state.frame2 = loadPicture("sys_sel2");
  state.frameD = kit::makeDrawable(state.frame);
  state.frame2D = state.frame2 >= 0 ? kit::makeDrawable(state.frame2) : -1;
  int w = 0, h = 0;
  kit::surfaceSize(state.frame, w, h);

  int centreY = settings.choiceCentreY;
  // A zero setting means the column is centred: on half of configShort(542) while the window is
  // shown, else on half the screen height.
  if (centreY == 0) centreY = S(kWindowShown) != 0 ? configShort(542) / 2 : process.screenHeight / 2;
  // The centred x is written back into settings, so later menus keep it.
  if (settings.choiceX == 0) settings.choiceX = (process.screenWidth - w) / 2;
  const int x = settings.choiceX;
  const int gap = settings.choiceGap != 0 ? settings.choiceGap : 20;
  const int textY = configShort(1560);

  state.items.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Item& it = state.items[static_cast<size_t>(i)];
    it.text = level.texts[static_cast<size_t>(i)];
    it.target = level.bodies[static_cast<size_t>(i)];
    for (int k = 0; k < 2; ++k) {
      // Image 0 is the normal label and image 1 the hovered one; max(…, 1) still makes a picture
      // when the frame size came back as 0.
      it.images[k] = kit::createImage(std::max(w, 1), std::max(h, 1));
      writeCentredText(it.text, textY, glyphAdvance(), it.images[k], colourOf(S(k == 0 ? 32 : 33)));
      it.drawables[k] = kit::makeDrawable(it.images[k]);
    }
    // Items are stacked at a pitch of h + gap around centreY. For example, h 40, gap 20, n 3 and
    // centreY 300 give a step of 60 and an offset of 180 / 2 = 90, so y1 = 210, 270, 330.
    it.y1 = centreY + (h + gap) * i - (h + gap) * n / 2;
    it.y2 = it.y1 + h;
    it.x1 = x;
    it.x2 = x + w;
  }
  // Puts the pointer one pixel inside the first item.
  if (G(kPointerOnChoice) != 0 && n > 0) kit::setMousePosition(state.items[0].x1 + 1, state.items[0].y1 + 1);
  play.gameMode = kModeChoice;
  state.menuShown = true;
  request(kRequestChoiceAutoSave);
}

void drawMenu(int ox, int oy) {
  if (!state.menuShown) return;
  for (size_t i = 0; i < state.items.size(); ++i) {
    const Item& it = state.items[i];
    const bool hovered = state.hover == static_cast<int>(i) + 1;
    // The hover frame is used only when sys_sel2 loaded; otherwise both states share the normal
    // frame.
    kit::drawGraph(ox + it.x1, oy + it.y1, hovered && state.frame2D >= 0 ? state.frame2D : state.frameD, true);
    kit::drawGraph(ox + it.x1, oy + it.y1, it.drawables[hovered ? 1 : 0], true);
    kit::addClickTarget(it.x1, it.y1, it.x2 - it.x1, it.y2 - it.y1);  // the gamepad's stops
  }
}

void closeMenu() {
  // This is captured before the reset. The skip and text clearing below run only when a menu was
  // up, so the call at the start of openChoiceMenu changes nothing visible on a first open.
  const bool shown = state.menuShown;
  freeSurface(state.frameD);
  freeSurface(state.frame2D);
  freeSurface(state.frame);
  freeSurface(state.frame2);
  for (Item& it : state.items)
    for (int k = 0; k < 2; ++k) {
      freeSurface(it.drawables[k]);
      freeSurface(it.images[k]);
    }
  state.items.clear();
  state.hover = 0;
  state.cancelTarget = 0;
  state.menuShown = false;
  if (!shown) return;
  // Skip mode ends on leaving the menu unless the game's flag keeps it; its mirror system value is
  // cleared with it.
  if (G(kKeepSkipAfterChoice) == 0) {
    play.skipOn = 0;
    S(kSkipMirror) = 0;
  }
  text::clearText();
}

}  // namespace velt::choices
