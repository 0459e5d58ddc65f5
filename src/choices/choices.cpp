// What the choice menu, the click map and the selection tree share: the choice state, hover
// and decide, the pointer, data files, the mode screens and the choice commands.
#include "choices/choices.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "choices/choices_local.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "sound/sound.h"

namespace velt::choices {

using namespace velt::core;
using script::kEndYield;
using script::Record;
using script::StepEnd;

// The one shared choice state: reset replaces it whole, and the menu, map and tree code all read
// and write it.
State state;
// Left empty, pictures come from the image archives. reset does not clear it.
std::function<int(const std::string&)> pictureLoader;

int loadPicture(const std::string& name) {
  // An empty name gives -1 without asking the loader or the archives.
  if (name.empty()) return -1;
  return pictureLoader ? pictureLoader(name) : resources::loadImage(name);
}

namespace {

// Connects the core::Screen calls of gameMode 2 to the menu functions. press returns true whatever
// choicePress did.
class MenuScreen : public core::Screen {
 public:
  bool press(int buttons) override {
    choicePress(buttons);
    return true;
  }
  void move() override { mouseMove(); }
  void draw(int ox, int oy) override { drawMenu(ox, oy); }
  void close() override { closeMenu(); }
};

// The same connection for gameMode 3 and the click map.
class MapScreen : public core::Screen {
 public:
  bool press(int buttons) override {
    clickMapPress(buttons);
    return true;
  }
  void move() override { mouseMove(); }
  void draw(int ox, int oy) override { drawMap(ox, oy); }
  void close() override { closeMap(); }
};

// The same for the selection tree, where pointer moves go to treeHover.
class TreeScreenOwner : public core::Screen {
 public:
  bool press(int buttons) override {
    selTreeClick(buttons);
    return true;
  }
  void move() override { treeHover(); }
  void draw(int ox, int oy) override { drawTree(ox, oy); }
  void close() override { closeTree(); }
};

// These three objects live for the whole program, and reset hands their addresses to
// setModeScreen.
MenuScreen menuScreen;
MapScreen mapScreen;
TreeScreenOwner treeScreen;

// A menu counts as open only in mode 2 or 3 with at least one item, so the tree's mode 9 never
// counts.
bool menuOpen() {
  const int m = play.gameMode;
  return (m == kModeChoice || m == kModeClickMap) && !state.items.empty();
}

}  // namespace

// The screens are closed before the state is replaced, so their pictures are freed while the
// handles are still known. The mode screens are registered again on every reset.
void reset() {
  closeMenu();
  closeMap();
  closeTree();
  state = State{};
  setModeScreen(kModeChoice, &menuScreen);
  setModeScreen(kModeClickMap, &mapScreen);
  setModeScreen(kModeSelTree, &treeScreen);
}

// Leaves the handle at -1, the value the records use for "none".
void freeSurface(int& handle) {
  kit::deleteSurface(handle);
  handle = -1;
}

// Only the last 256 sounds are kept: the 257th push drops the oldest one.
void playSound(int n) {
  state.sounds.push_back(n);
  if (state.sounds.size() > 256) state.sounds.erase(state.sounds.begin());
  sound::playSystemSound(n);
}

const std::vector<int>& playedSounds() { return state.sounds; }

// Rectangles are half-open, so an item with x1=10 and x2=20 takes x=10 to 19 but not x=20. Where
// items overlap, the first one in the list wins. The result is 1-based.
int hoverAt(int x, int y) {
  for (size_t i = 0; i < state.items.size(); ++i) {
    const Item& it = state.items[i];
    if (x >= it.x1 && x < it.x2 && y >= it.y1 && y < it.y2) return static_cast<int>(i) + 1;
  }
  return 0;
}

void updateHover() {
  const int h = hoverAt(input.mouseX, input.mouseY);
  // The hover sound plays only when the pointer reaches a different item, not when it leaves all
  // items or stays on one.
  if (h != 0 && h != state.hover) playSound(4);
  state.hover = h;
}

void mouseMove() {
  if (menuOpen()) updateHover();
}

// A right click (bit 2) with a cancel target takes precedence over a left click. A left click
// needs a valid hover. The mode goes back to script only when the jump succeeded; otherwise it
// returns false and the menu stays open.
bool decide(int buttons) {
  bool jumped = false;
  if ((buttons & 2) && state.cancelTarget > 0) {
    jumped = script::chooseCancel();
  } else if ((buttons & 1) && state.hover > 0 && state.hover <= static_cast<int>(state.items.size())) {
    playSound(3);
    jumped = script::chooseOffered(state.hover);
  }
  if (!jumped) return false;
  play.gameMode = kModeScript;
  return true;
}

void choicePress(int buttons) {
  // The mode guard keeps this press from acting once the mode has changed. The menu closes only
  // after a successful decide.
  if (play.gameMode != kModeChoice) return;
  if (decide(buttons)) closeMenu();
}

void clickMapPress(int buttons) {
  if (play.gameMode != kModeClickMap) return;
  if (decide(buttons)) closeMap();
}

// Each mode closes only its own screen. Any other mode does nothing here.
void endMenu(int gameMode) {
  if (gameMode == kModeChoice) closeMenu();
  if (gameMode == kModeClickMap) closeMap();
}

// input is updated too, so hoverAt reads the new point at once.
void movePointerTo(int x, int y) {
  kit::setMousePosition(x, y);
  input.mouseX = x;
  input.mouseY = y;
}

// Does nothing while a system screen is up.
bool pointAtItem(int direction) {
  if (!menuOpen() || play.sysScreen != kScreenNone) return false;
  const int n = static_cast<int>(state.items.size());
  int k = state.hover;
  // Wraps around the ends. With 3 items, no hover and +1 gives 1, and -1 gives 3. From item 3, +1
  // gives (2+1)%3+1 = 1. From item 1, -1 gives (0+2)%3+1 = 3.
  if (k == 0)
    k = direction > 0 ? 1 : n;
  else
    k = (k - 1 + (direction > 0 ? 1 : n - 1)) % n + 1;
  const Item& it = state.items[static_cast<size_t>(k - 1)];
  // One pixel inside the top-left corner, so the half-open test in hoverAt hits this item.
  movePointerTo(it.x1 + 1, it.y1 + 1);
  updateHover();
  return true;
}

bool chooseItem(int n) {
  const int mode = play.gameMode;
  // The screen must really be shown, not just its mode set. The tree's mode is never served here.
  if ((mode != kModeChoice || !state.menuShown) && (mode != kModeClickMap || !state.mapShown)) return false;
  const auto press = [mode](int buttons) { mode == kModeChoice ? choicePress(buttons) : clickMapPress(buttons); };
  if (n == 0) {
    if (state.cancelTarget <= 0) return false;
    // The same path as a right click. Success means the cancel jump happened and the mode went
    // back to script.
    press(2);
    return play.gameMode == kModeScript;
  }
  // Negative numbers and numbers past the last item are refused.
  if (n < 1 || n > static_cast<int>(state.items.size())) return false;
  // As the player does it: point at the item, then click it.
  if (state.hover != n) playSound(4);
  state.hover = n;
  press(1);
  return play.gameMode == kModeScript;
}

std::vector<ShownItem> shownItems() {
  std::vector<ShownItem> out;
  // Outside modes 2 and 3 the list is empty, even if stale items remain.
  if (play.gameMode != kModeChoice && play.gameMode != kModeClickMap) return out;
  for (const Item& it : state.items) out.push_back(ShownItem{it.text, it.x1, it.y1, it.x2, it.y2});
  return out;
}

int hoverItem() { return state.hover; }

void drawChoices(int originX, int originY) {
  // Only the menu is drawn over the story scene. The map draws as its mode's screen.
  if (play.gameMode == kModeChoice) drawMenu(originX, originY);
}


// ---- data files ----

bool loadDataFile(const std::string& name, std::vector<std::string>& lines) {
  // Slot 1 holds data files, unless a sub-script runs there: then the spare slot 2.
  const int slot = S(kSubScript) != 0 ? 2 : 1;
  // A nonzero result from openScript means failure. On success the slot's strings are copied out.
  if (script::openScript(name, slot) != 0) return false;
  lines = script::slots.slot[static_cast<size_t>(slot)].strings;
  return true;
}

// Returns field n, counting from 0, split at any of the separator characters, with spaces (not
// tabs) trimmed from both ends. field("A, B ,C", 1, ",") gives "B". Adjacent separators give an
// empty field, and too few separators give "".
std::string field(const std::string& line, int n, const char* separators) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const size_t sep = line.find_first_of(separators, start);
    if (sep == std::string::npos) return {};
    start = sep + 1;
  }
  const size_t end = line.find_first_of(separators, start);
  std::string f = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const size_t b = f.find_first_not_of(' ');
  // A field of only spaces becomes the empty string.
  return b == std::string::npos ? std::string() : f.substr(b, f.find_last_not_of(' ') - b + 1);
}


// ---- commands ----

namespace {

// The tree opens only when the name was read, but the step always yields, so the request is taken
// up between steps.
StepEnd opSelTree(Record& r, int&) {
  std::string name = r.readStr();
  if (r.ok) request(kRequestSelectionTree, name);
  return kEndYield;
}

}  // namespace

// Command number 110 is the selection tree.
void registerCommands() { script::setCommandHandler(110, opSelTree); }

}  // namespace velt::choices
