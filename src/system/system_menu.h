// The right-click system menu: the pop-up list (kind 1) and the full-screen top bar (kind 2).
#pragma once

#include <array>

namespace velt::system {

struct SystemMenu {
  int kind = 0;   // 0 closed, 1 pop-up list, 2 top bar
  int hover = 0;  // the 1-based item under the pointer, 0 none
  std::array<bool, 6> enabled{};
  int x = 0, y = 0;  // the picture's place on the game screen
  int picture = -1, drawable = -1;
};
extern SystemMenu systemMenu;  // wiped by reset()

void resetSystemMenu();
void drawSystemMenu(int originX, int originY);

}  // namespace velt::system
