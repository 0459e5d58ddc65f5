// What the player offers on a desktop beyond the game's own input: the things that can be
// clicked (for gamepad navigation), the display keys, and screenshots.
#pragma once

#include <string>
#include <vector>

#include "kit/kit.h"

namespace velt::kit {

// Rectangles in game pixels that a click acts on (choice items, buttons, slots). The engine
// empties the list before each frame is composed and the screens add what they draw; the
// gamepad moves the pointer between them.
struct ClickTarget {
  int x = 0, y = 0, w = 0, h = 0;
};
void clearClickTargets();
void addClickTarget(int x, int y, int w, int h);
const std::vector<ClickTarget>& clickTargets();
// The target to go to from the point (px, py) in the direction (dx, dy) (each -1, 0 or 1):
// the nearest centre lying in that direction, ahead counting more than sideways. -1 if none.
int nextClickTarget(const std::vector<ClickTarget>& targets, int px, int py, int dx, int dy);

// Alt+Enter or F11 since the last call: the engine switches full screen on or off through
// its screen-mode routine.
bool takeFullScreenToggle();
void requestFullScreenToggle();

// Screenshots: $XDG_PICTURES_DIR/velt (from the environment or user-dirs.dirs), else
// ~/Pictures/velt.
std::string screenshotFolder();
// Writes the surface as "<game>-<YYYYmmdd-HHMMSS>.png" (a number added when taken twice in
// a second) in `folder` ("" = screenshotFolder()). -> the path, or "" with the reason.
std::string saveScreenshot(const Surface& frame, const std::string& utf8Game, const std::string& folder,
                           std::string* why);

// The game's fixed texts (window menu, confirmations, notices, start-up messages) in the
// user's language: an English catalogue when the locale asks for English, the texts as given
// otherwise. initLocalisation is called once by the program (with its installed catalogue
// folder); before that, and for texts without a translation, the text comes back unchanged.
void initLocalisation(const std::string& installedLocaleDir);
std::string localText(const std::string& cp932);     // CP932 in and out
std::string localTextUtf8(const std::string& utf8);  // UTF-8 in and out

}  // namespace velt::kit
