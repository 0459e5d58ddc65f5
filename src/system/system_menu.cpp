// The right-click system menu: a pop-up list at the pointer in the story, and in full screen a
// bar along the top edge that the pointer opens.
#include "system/system_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "kit/desktop.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "system/confirm.h"
#include "system/save_slots.h"
#include "system/system.h"
#include "text/text.h"

namespace velt::system {

using namespace velt::core;

// The one menu state that open, render, close, systemPanelMove, systemPanelPress and
// drawSystemMenu all read and change.
SystemMenu systemMenu;

namespace {

// Pixel sizes: the list's width and row height, the bar's height, and the width of one bar column.
constexpr int kListWidth = 80, kRowHeight = 20, kBarHeight = 24, kBarColumn = 120;
constexpr uint32_t kPanelPixel = 0xC0C0C0C0u;  // (192, 192, 192) at alpha 192
constexpr uint32_t kEnabledText = 0xFF000000u, kGreyText = 0xFF808080u, kLitText = 0xFFFFFFFFu;

std::string cp(const char8_t* s) { return kit::toCp932(s); }

// The order here is the contract with runListItem's 1-based cases and with open's indices into
// enabled: quick save is item 5 and quick load item 6, and both exist only while quickSavePage()
// is above 0.
std::vector<std::string> listLabels() {
  std::vector<std::string> l = {cp(u8"窓消"), cp(u8"スキップ"), cp(u8"オート"), cp(u8"ログ")};
  if (quickSavePage() > 0) {
    l.push_back(cp(u8"Ｑセーブ"));
    l.push_back(cp(u8"Ｑロード"));
  }
  return l;
}

// Six items whose order matches runBarItem; the second item changes its label when kPlayContext is
// 2, just as runBarItem case 2 picks the matching confirm box.
std::vector<std::string> barLabels() {
  return {cp(u8"ゲーム終了"), S(kPlayContext) == 2 ? cp(u8"鑑賞終了") : cp(u8"タイトルヘ"), cp(u8"セーブ"),
          cp(u8"ロード"), cp(u8"設定"), cp(u8"ウィンドウ")};
}

// Both handles are set to -1 after deletion, so drawSystemMenu skips drawing until render makes
// new ones.
void release() {
  SystemMenu& m = systemMenu;
  kit::deleteSurface(m.drawable);
  kit::deleteSurface(m.picture);
  m.drawable = m.picture = -1;
}

// The rectangle runs from x1 to x2 - 1 and from y1 to y2 - 1, and it is clipped to the surface, so
// frame lines may be given at any edge.
void fill(kit::Surface& s, int x1, int y1, int x2, int y2, uint32_t pixel) {
  for (int y = std::max(0, y1); y < std::min(s.height, y2); ++y)
    for (int x = std::max(0, x1); x < std::min(s.width, x2); ++x) s.row(y)[x] = pixel;
}

// The picture as the state stands: panel, frame, the items with the hovered one lit.
void render() {
  SystemMenu& m = systemMenu;
  // Each render builds the whole picture again from the current kind, hover and enabled flags,
  // dropping the old one first.
  release();
  const std::vector<std::string> labels = m.kind == 1 ? listLabels() : barLabels();
  const int n = static_cast<int>(labels.size());
  // The list is one 20-pixel row per item plus a one-pixel frame at top and bottom, so six items
  // make it 122 high. The bar spans the screen width at 24 rows.
  const int w = m.kind == 1 ? kListWidth : process.screenWidth, h = m.kind == 1 ? kRowHeight * n + 2 : kBarHeight;
  m.picture = kit::createImage(w, h);
  kit::Surface* s = kit::surface(m.picture);
  if (!s) return;
  fill(*s, 0, 0, w, h, kPanelPixel);
  fill(*s, 0, 0, w, 1, 0xFF000000u);
  fill(*s, 0, h - 1, w, h, 0xFF000000u);
  fill(*s, 0, 0, 1, h, 0xFF000000u);
  fill(*s, w - 1, 0, w, h, 0xFF000000u);
  for (int i = 0; i < n; ++i) {
    // hover is 1-based, so item i is lit when hover is i + 1. The lit colour wins over grey, but
    // greyed items never become hover (see systemPanelMove).
    const bool lit = m.hover == i + 1;
    const bool on = m.enabled[static_cast<size_t>(i)];
    const uint32_t colour = lit ? kLitText : on ? kEnabledText : kGreyText;
    if (m.kind == 1) {
      if (lit) fill(*s, 1, kRowHeight * i + 1, w - 1, kRowHeight * (i + 1) + 1, 0xFF3030FFu);
      text::drawSystemText(labels[static_cast<size_t>(i)], 8, kRowHeight * i + 4, m.picture, colour, 118);
    } else {
      // Bar columns start 16 pixels in and are 120 wide, so the third item (i = 2) covers x 256 to
      // 375.
      if (lit) fill(*s, kBarColumn * i + 16, 1, kBarColumn * (i + 1) + 16, h - 1, 0xFF3030C0u);
      text::drawSystemText(labels[static_cast<size_t>(i)], kBarColumn * i + 16, 4, m.picture, colour, 90);
    }
  }
  m.drawable = kit::makeDrawable(m.picture);
}

void open(int kind) {
  SystemMenu& m = systemMenu;
  // hover is cleared and every item enabled before the save mode and skip rules grey some of them
  // again.
  m.kind = kind;
  m.hover = 0;
  m.enabled.fill(true);
  // SAVECTRL's value greys what may not be done now.
  switch (S(kSaveMode)) {
    // The indices differ by kind. In the list, 4 is quick save and 5 quick load; in the bar, 2 is
    // save, 3 load and 4 settings. Mode 1 greys saving, modes 2 and 3 grey saving and loading, and
    // mode 3 also greys settings in the bar.
    case 1: m.enabled[kind == 1 ? 4 : 2] = false; break;
    case 2:
    case 3:
      m.enabled[kind == 1 ? 4 : 2] = m.enabled[kind == 1 ? 5 : 3] = false;
      if (S(kSaveMode) == 3 && kind == 2) m.enabled[4] = false;
      break;
    default: break;
  }
  // Skipping unread text needs the skip setting that allows it.
  if (kind == 1 && S(kReadStateShown) == 0 && G(kSkipPolicy) < 2) m.enabled[1] = false;
  if (kind == 1) {
    const int items = static_cast<int>(listLabels().size());
    // The pointer places the list, but it is pulled left and up so it fits: on a 640-wide screen x
    // is at most 560. The bar always sits at the top-left corner.
    m.x = std::min(input.mouseX, process.screenWidth - kListWidth);
    m.y = std::min(input.mouseY, process.screenHeight + 2 - kRowHeight * items);
  } else {
    m.x = m.y = 0;
  }
  render();
}

// kind 0 marks the menu closed for systemPanelMove and systemPanelPress, and the pictures are
// freed.
void close() {
  systemMenu.kind = 0;
  systemMenu.hover = 0;
  release();
}

void runListItem(int item) {
  switch (item) {
    case 1: text::quickAction(2); break;  // hide the window
    case 2: text::quickAction(1); break;  // skip
    case 3: text::quickAction(4); break;  // auto
    case 4: openBacklog(); break;
    case 5: quickSave(); break;  // shows the "saved" notice itself
    case 6: quickLoad(); break;
    default: break;
  }
}

void runBarItem(int item) {
  switch (item) {
    case 1: showConfirm(kConfirmExit); break;
    case 2: showConfirm(S(kPlayContext) == 2 ? kConfirmEndReplay : kConfirmTitle); break;
    case 3: openSaveScreen(true); break;
    case 4: openSaveScreen(false); break;
    case 5: openConfigScreen(); break;
    case 6: leaveFullScreen(); break;
    default: break;
  }
}

// The right-click action without the list (G66 1..4), as the message window's buttons run it.
void rightClickAction(int action) {
  switch (action) {
    case 1: text::quickAction(2); break;
    case 2: text::quickAction(1); break;
    case 3:
      // configByte(609) chooses what action 3 does: 0 opens the settings screen, and 1 and 2 run
      // different quick actions. Other values do nothing.
      switch (configByte(609)) {
        case 0: openConfigScreen(); break;
        case 1: text::quickAction(16); break;
        case 2: text::quickAction(4); break;
        default: break;
      }
      break;
    case 4: text::quickAction(16); break;
    default: break;
  }
}

}  // namespace

// The surfaces are freed before the struct is wiped; otherwise their handles would be lost.
void resetSystemMenu() {
  release();
  systemMenu = SystemMenu{};
}

bool systemPanelEnabled() { return configByte(609) != 0; }

// Returns true when the menu consumed the press. While closed, only a right press opens anything,
// and only with kPlayContext nonzero and no system screen up. G(kRightClickAction) 0 opens the
// list; any other value runs that action directly.
bool systemPanelPress(int buttons) {
  SystemMenu& m = systemMenu;
  if (play.confirmActive) return false;  // the box holds the input
  const bool right = (buttons & 2) != 0, left = (buttons & 1) != 0;
  if (m.kind == 0) {
    if (!right || S(kPlayContext) == 0 || play.sysScreen != 0) return false;
    const int action = G(kRightClickAction);
    if (action == 0)
      open(1);
    else
      rightClickAction(action);
    return true;
  }
  if (m.kind == 1) {
    // hover is read before close, which zeroes it. Any press closes the list, but only a left
    // press on an item runs it, so a right press just dismisses the list and is still consumed.
    const int item = m.hover;
    close();
    if (left && item > 0) runListItem(item);
    return true;
  }
  // The top bar: a left click on an item runs it; anything else goes on to the game.
  if (!left || m.hover == 0) return false;
  const int item = m.hover;
  close();
  runBarItem(item);
  return true;
}

void systemPanelMove() {
  SystemMenu& m = systemMenu;
  const int x = input.mouseX, y = input.mouseY;
  int hover = 0;
  if (m.kind == 1) {
    const int items = static_cast<int>(listLabels().size());
    // The one-pixel top frame is taken off first: with m.y = 100, y = 125 gives row 1, which is
    // hover 2. The y > m.y test is needed because integer division would also turn y = m.y into
    // row 0.
    const int row = (y - m.y - 1) / kRowHeight;
    if (x >= m.x && x < m.x + kListWidth && y > m.y && row >= 0 && row < items) hover = row + 1;
  } else if (m.kind == 2) {
    // Moving to row 23 or lower, the bar's bottom frame row and beyond, closes the bar.
    if (y >= kBarHeight - 1) {
      close();
      return;
    }
    // Columns span x 16 to 735, six of 120 pixels: x = 620 gives (604 / 120) + 1 = 6.
    if (x >= 16 && x < 736) hover = (x - 16) / kBarColumn + 1;
  } else {
    // While closed, the pointer in the top 24 rows opens the bar, but only with screenMode
    // nonzero, during play and with no system screen up.
    if (y >= 0 && y < kBarHeight && process.screenMode != 0 && S(kPlayContext) != 0 && play.sysScreen == 0) open(2);
    return;
  }
  // A greyed item never becomes hover, so it is never lit and a press can never run it.
  if (hover > 0 && !m.enabled[static_cast<size_t>(hover - 1)]) hover = 0;
  // The picture is rebuilt only when the hovered item actually changes, not on every move.
  if (hover != m.hover) {
    m.hover = hover;
    render();
  }
}

void drawSystemMenu(int originX, int originY) {
  const SystemMenu& m = systemMenu;
  // Nothing is drawn while the menu is closed or when no drawable could be made.
  if (m.kind == 0 || m.drawable < 0) return;
  kit::setBlendMode(kit::kBlendAlpha, 255);
  kit::drawGraph(originX + m.x, originY + m.y, m.drawable, true);
}

}  // namespace velt::system
