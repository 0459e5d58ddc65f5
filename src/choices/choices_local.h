// Internals of the choices subsystem: the shared choice state, the menu, the click map and the
// selection tree records, and the helpers their files share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "choices/choices.h"
#include "core/data_text.h"

namespace velt::choices {

constexpr int kMaxItems = 20;
constexpr int kMaxMapParts = 19;  // part pictures 1..19
constexpr int kMaxTreeNodes = 500;
constexpr int kMaxListed = 50;

// One shown item of a menu or one area of a map (screen pixels relative to the origin).
struct Item {
  std::string text;
  int target = 0;  // script position of its body
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Menu: text pictures and drawables, normal [0] and hovered [1].
  int images[2] = {-1, -1};
  int drawables[2] = {-1, -1};
  // Map.
  int hoverX = 0, hoverY = 0;  // where the highlight lies in the hover picture (type 1: drawn)
  int part = 0, hoverPart = 0;  // type 1
  int fadeFlag = 0;
  int fadeLevel = 0;  // 0..16
};

struct MapPictures {
  MapPictures() {
    parts.fill(-1);
    partD.fill(-1);
  }
  int base = -1, hover = -1, third = -1;
  std::array<int, kMaxMapParts + 1> parts{};  // 1..19; -1 none
  std::array<int, kMaxMapParts + 1> partW{}, partH{};
  int baseD = -1, hoverD = -1, thirdD = -1;
  std::array<int, kMaxMapParts + 1> partD{};
};

struct SelNode {
  int kind = 0;  // 1 chapter, 2 page separator, 3 branch, 4 entry
  int x = 0, y = 0;
  std::string label, panel;
};

struct TreeScreen {
  std::vector<SelNode> nodes;
  int exitX1 = 0, exitY1 = 0, exitX2 = 0, exitY2 = 0;
  int prevX = 0, prevY = 0, nextX = 0, nextY = 0;
  std::array<int, 20> pageXY{};
  int level = 0, chapter = 0, branch = 0, page = 0, pages = 0;
  std::vector<int> listed;  // node indices
  int boxW = 0, boxH = 0;
  int arrowW = 0, arrowH = 0, pageW = 0, pageH = 0;
  // Panel pictures: base (labels written in), highlight, click, mask; and drawables.
  int panel[4] = {-1, -1, -1, -1};
  int panelD[2] = {-1, -1};
  // Fixed pictures: 0 ST_EXIT, 1 ST_EXIT_ONM, 2 ST_EXIT_CLICK, 3 PG_L, 4 PG_L_ONM, 5 PG_R,
  // 6 PG_R_ONM, then 7 + 2j PG_P(j+1), 8 + 2j its _ONM form.
  std::array<int, 27> fixed{};
  std::array<int, 27> fixedD{};
  TreeScreen() {
    fixed.fill(-1);
    fixedD.fill(-1);
  }
};

// The one choice state: a menu (gameMode 2) or a map (3) at a time, and the tree (9).
struct State {
  std::vector<Item> items;
  int hover = 0;         // 0 none, k item k
  int cancelTarget = 0;  // 0 none
  int frame = -1, frame2 = -1;  // menu frames (pixel images, owned) and their drawables
  int frameD = -1, frame2D = -1;
  int mapType = 0;
  int mapEffect = 1;
  MapPictures map;
  TreeScreen tree;
  bool menuShown = false, mapShown = false, treeOpen = false;
  std::vector<int> sounds;  // system sounds played, in order (the dump and tests read it)
};
extern State state;

// Where the screens' pictures come from: the image archives (a test may put its own loader
// here; not touched by reset). -> an owned pixel image, or -1.
extern std::function<int(const std::string& name)> pictureLoader;
int loadPicture(const std::string& name);

// Shared helpers (choices.cpp).
void playSound(int n);
int hoverAt(int x, int y);  // 1 + the first item under the point, 0 none
void updateHover();         // from the pointer; the hover sound on a new item
// Jumps to the hovered item's body (decide sound) or to the cancel target; false: nothing.
bool decide(int buttons);
void movePointerTo(int x, int y);
void freeSurface(int& handle);
// The data file `name` into a free script slot; its strings (upper-cased lines), or false.
bool loadDataFile(const std::string& name, std::vector<std::string>& lines);
std::string field(const std::string& line, int n, const char* separators);

// Text into pictures, in one place so the font can change under it.
void writeCentredText(const std::string& text, int y, int advance, int picture, uint32_t colour);
void writeLabel(const std::string& text, int x, int y, int picture);
int glyphAdvance();

// The three screens.
void closeMenu();
void closeMap();
void closeTree();
void drawMenu(int ox, int oy);
void drawMap(int ox, int oy);
void drawTree(int ox, int oy);
bool treeClick(int buttons);
void treeHover();

}  // namespace velt::choices
