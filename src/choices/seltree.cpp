// The selection tree: a browser over chapters, their branches (in pages) and the branches'
// entries, defined in the data file "seltree" (gameMode 9).
#include <algorithm>
#include <string>
#include <vector>

#include "choices/choices_local.h"
#include "core/report.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "kit/desktop.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "sound/sound.h"
#include "text/text.h"

namespace velt::choices {

using namespace velt::core;

namespace {

// These are hoverCode results beside the box codes 1..listed.size(): the exit, the two arrows, and
// kHoverPage + j for page button j, so 103 to 112.
constexpr int kHoverExit = 100, kHoverPrev = 101, kHoverNext = 102, kHoverPage = 103;
// Page buttons that are drawn and hit-tested; PAGE: supplies 20 coordinates, one x,y pair for
// each.
constexpr int kPageButtons = 10;

void report(const std::string& text) { reportError(kReportResource, "seltree: " + text); }

TreeScreen& tree() { return state.tree; }

// Maps a line's leading mark to node kind 1 to 4, which buildLevel treats as chapter, page
// separator, branch and entry; any other line gives 0. The marks are converted to CP932 once, on
// the first call.
int kindOf(const std::string& s) {
  static const std::string kMarks[] = {kit::toCp932(u8"●"), kit::toCp932(u8"▲"), kit::toCp932(u8"○"),
                                       kit::toCp932(u8"・")};
  for (int k = 0; k < 4; ++k)
    if (s.starts_with(kMarks[k])) return k + 1;
  return 0;
}

void readDefinitions(const std::vector<std::string>& lines) {
  TreeScreen& t = tree();
  bool tooMany = false;
  for (const std::string& l : lines) {
    // Fields are split at both commas and colons, so the keyword or mark is field 0 and the
    // numbers start at field 1.
    const auto num = [&l](int n) { return core::dataNumber(field(l, n, ",:")); };
    if (l.starts_with("EXIT:")) {
      t.exitX1 = num(1);
      t.exitY1 = num(2);
      t.exitX2 = num(3);
      t.exitY2 = num(4);
    } else if (l.starts_with("PAGE:")) {
      t.prevX = num(1);
      t.prevY = num(2);
      t.nextX = num(3);
      t.nextY = num(4);
      for (int k = 0; k < 20; ++k) t.pageXY[static_cast<size_t>(k)] = num(5 + k);
    } else if (const int kind = kindOf(l); kind != 0) {
      // Nodes past kMaxTreeNodes are dropped, but the loop goes on so that EXIT and PAGE lines
      // after them still apply; a single report follows.
      if (static_cast<int>(t.nodes.size()) >= kMaxTreeNodes) {
        tooMany = true;
        continue;
      }
      t.nodes.push_back(SelNode{kind, num(1), num(2), field(l, 3, ",:"), field(l, 4, ",:")});
    }
  }
  if (tooMany) report("more than 500 boxes; the rest are left out");
}

// A picture of the screen, owned by it; a missing one is noted in `missing`.
int loadOwned(const std::string& name, std::string& missing) {
  const int img = loadPicture(name);
  if (img < 0) missing += (missing.empty() ? "" : ", ") + name;
  return img;
}

// The node index of the n-th node of a kind (from `from`), or -1.
int nthOfKind(int kind, int n, int from = 0) {
  const std::vector<SelNode>& nodes = tree().nodes;
  for (int i = from; i < static_cast<int>(nodes.size()); ++i)
    if (nodes[static_cast<size_t>(i)].kind == kind && n-- == 0) return i;
  return -1;
}

// Where the chosen chapter's current page starts (the node after the chapter or after its
// page-th separator), and the number of pages of the chapter.
int pageStart(int chapterNode, int page, int* pages) {
  const std::vector<SelNode>& nodes = tree().nodes;
  int start = chapterNode + 1, count = 0;
  for (int i = chapterNode + 1; i < static_cast<int>(nodes.size()); ++i) {
    const int kind = nodes[static_cast<size_t>(i)].kind;
    // A separator belongs to the chapter it stands in: the next chapter ends the count.
    if (kind == 1) break;
    // ++count == page matches only once, so start stays just after the page-th separator; page 0
    // never matches and keeps the node after the chapter.
    if (kind == 2 && ++count == page) start = i + 1;
  }
  // The page count is the separators plus one, or 0 when there are none (unpaged). For example,
  // branch, sep, branch, sep, branch gives count 2 and 3 pages, and page 1 starts after the first
  // sep.
  if (pages) *pages = count == 0 ? 0 : count + 1;
  return start;
}

// Called before every rebuild and by closeTree, so only one level's panel pictures are held at a
// time.
void releasePanel() {
  TreeScreen& t = tree();
  for (int& d : t.panelD) freeSurface(d);
  for (int& p : t.panel) freeSurface(p);
}

// Rebuilds listed and the panel for the current level. Level 0 lists chapters, level 1 the
// branches on the chosen chapter's current page, and level 2 the entries under the chosen branch.
void buildLevel() {
  TreeScreen& t = tree();
  const std::vector<SelNode>& nodes = t.nodes;
  releasePanel();
  t.listed.clear();
  std::string panel = "CP01";
  // Collects nodes of the given kind from `from`, stopping at the first node of a stop kind or
  // once kMaxListed nodes are listed.
  auto list = [&](int from, int kind, std::initializer_list<int> stops) {
    for (int i = from; i < static_cast<int>(nodes.size()) && static_cast<int>(t.listed.size()) < kMaxListed; ++i) {
      const int k = nodes[static_cast<size_t>(i)].kind;
      if (std::find(stops.begin(), stops.end(), k) != stops.end()) break;
      if (k == kind) t.listed.push_back(i);
    }
  };
  if (t.level == 0) {
    t.page = 0;
    t.pages = 0;
    list(0, 1, {});
  } else {
    const int chapterNode = nthOfKind(1, t.chapter);
    // A chapter or branch index that no longer exists drops one level and rebuilds; level 0 has no
    // such case, so the recursion ends.
    if (chapterNode < 0) {
      t.level = 0;
      buildLevel();
      return;
    }
    int pages = 0;
    pageStart(chapterNode, 0, &pages);
    // The page count is taken only at level 1; level 2 keeps the chapter's count for its page
    // controls.
    if (t.level == 1) t.pages = pages;
    // A page out of range falls back to the first page.
    if (t.pages == 0 || t.page >= t.pages) t.page = 0;
    const int start = pageStart(chapterNode, t.page, nullptr);
    if (t.level == 1) {
      panel = nodes[static_cast<size_t>(chapterNode)].panel;
      list(start, 3, {1, 2});
    } else {
      int branchNode = -1;
      // Branches are counted only within the current page, so a chapter or separator ends the
      // search.
      for (int i = start, n = 0; i < static_cast<int>(nodes.size()); ++i) {
        const int k = nodes[static_cast<size_t>(i)].kind;
        if (k == 1 || k == 2) break;
        if (k == 3 && n++ == t.branch) {
          branchNode = i;
          break;
        }
      }
      if (branchNode < 0) {
        t.level = 1;
        buildLevel();
        return;
      }
      panel = nodes[static_cast<size_t>(branchNode)].panel;
      list(branchNode + 1, 4, {1, 2, 3});
    }
  }
  std::string missing;
  t.panel[0] = loadOwned(panel, missing);
  // Without the panel picture a blank screen-sized image is made, so the labels below still have a
  // picture to be written into.
  if (t.panel[0] < 0) t.panel[0] = kit::createImage(std::max(process.screenWidth, 1), std::max(process.screenHeight, 1));
  t.panel[1] = loadOwned(panel + "_ONM", missing);
  t.panel[2] = loadOwned(panel + "_CLICK", missing);
  t.panel[3] = loadOwned(panel + "_MASK", missing);
  t.boxW = t.boxH = 0;
  // The mask picture's size is the hit and click-target size of every listed box.
  kit::surfaceSize(t.panel[3], t.boxW, t.boxH);
  if (!missing.empty()) report("pictures not found: " + missing);
  for (int i : t.listed) {
    const SelNode& n = nodes[static_cast<size_t>(i)];
    // Labels are written into the panel itself, 8 pixels in from each node's corner, so a single
    // drawGraph shows them all.
    writeLabel(n.label, n.x + 8, n.y + 8, t.panel[0]);
  }
  t.panelD[0] = kit::makeDrawable(t.panel[0]);
  // Only the plain and _ONM panels become drawables, and the _ONM one only when it loaded.
  t.panelD[1] = t.panel[1] >= 0 ? kit::makeDrawable(t.panel[1]) : -1;
}

bool inside(int x, int y, int left, int top, int w, int h) { return x >= left && x < left + w && y >= top && y < top + h; }

int hoverCode(int x, int y) {
  const TreeScreen& t = tree();
  // Points off the screen hit nothing.
  if (x < 0 || y < 0 || x >= process.screenWidth || y >= process.screenHeight) return 0;
  // Boxes are tested first, so a box that overlaps the exit or a page control wins.
  for (size_t i = 0; i < t.listed.size(); ++i) {
    const SelNode& n = t.nodes[static_cast<size_t>(t.listed[i])];
    if (inside(x, y, n.x, n.y, t.boxW, t.boxH)) return static_cast<int>(i) + 1;
  }
  // The exit is the corner-to-corner rectangle from EXIT:, with the right and bottom edges
  // excluded.
  if (x >= t.exitX1 && x < t.exitX2 && y >= t.exitY1 && y < t.exitY2) return kHoverExit;
  if (t.pages != 0) {
    if (inside(x, y, t.prevX, t.prevY, t.arrowW, t.arrowH)) return kHoverPrev;
    if (inside(x, y, t.nextX, t.nextY, t.arrowW, t.arrowH)) return kHoverNext;
    for (int j = 0; j < std::min(t.pages, kPageButtons); ++j)
      if (inside(x, y, t.pageXY[static_cast<size_t>(2 * j)], t.pageXY[static_cast<size_t>(2 * j + 1)], t.pageW, t.pageH))
        return kHoverPage + j;
  }
  return 0;
}

void leaveTree() {
  // Undoes the tree's screen state in order: layers, skip mode unless kept, looped sounds, and
  // then closeTree before script mode resumes.
  graphics::restoreLayers(false);
  if (G(kKeepSkipAfterChoice) == 0) {
    play.skipOn = 0;
    S(kSkipMirror) = 0;
  }
  sound::stopLoopedEffects(0);
  closeTree();
  play.gameMode = kModeScript;
  graphics::startTransition(2);
}

}  // namespace

void openSelectionTree(const std::string&) {
  closeTree();
  std::vector<std::string> lines;
  if (!loadDataFile("SELTREE", lines)) {
    report("the definition file is not there");
    return;
  }
  TreeScreen& t = tree();
  // Order matters: readDefinitions fills nodes, the navigation state is zeroed, and only then does
  // buildLevel run.
  readDefinitions(lines);
  t.level = t.chapter = t.branch = t.page = t.pages = 0;
  buildLevel();
  static const char* kFixed[] = {"ST_EXIT", "ST_EXIT_ONM", "ST_EXIT_CLICK", "PG_L", "PG_L_ONM", "PG_R", "PG_R_ONM"};
  std::string missing;
  // fixed holds the seven named pictures at 0..6, then page button j at 7 + 2j (plain) and 8 + 2j
  // (_ONM).
  for (size_t k = 0; k < 7; ++k) t.fixed[k] = loadOwned(kFixed[k], missing);
  for (int j = 0; j < kPageButtons; ++j) {
    const std::string name = "PG_P" + std::to_string(j + 1);
    t.fixed[static_cast<size_t>(7 + 2 * j)] = loadOwned(name, missing);
    t.fixed[static_cast<size_t>(8 + 2 * j)] = loadOwned(name + "_ONM", missing);
  }
  if (!missing.empty()) report("pictures not found: " + missing);
  // The arrow hit size comes from the left arrow, and the page-button size from the first page
  // button.
  kit::surfaceSize(t.fixed[3], t.arrowW, t.arrowH);
  kit::surfaceSize(t.fixed[7], t.pageW, t.pageH);
  for (size_t k = 0; k < t.fixed.size(); ++k) t.fixedD[k] = t.fixed[k] >= 0 ? kit::makeDrawable(t.fixed[k]) : -1;
  text::clearText();
  state.hover = 0;
  state.treeOpen = true;
  play.gameMode = kModeSelTree;
  request(kRequestSaveSlot, "81");
  graphics::startTransition(2);
}

void treeHover() {
  if (!state.treeOpen) return;
  state.hover = hoverCode(input.mouseX, input.mouseY);
}

bool treeClick(int buttons) {
  // Bit 2, or a click on the exit, backs up one level and leaves the tree from the top level;
  // every other action needs bit 1. Returns true only when the screen changed.
  if (!state.treeOpen) return false;
  TreeScreen& t = tree();
  const int h = state.hover;
  if (h == kHoverExit || (buttons & 2)) {
    if (t.level == 0) {
      leaveTree();
      return true;
    }
    --t.level;
    t.branch = 0;
    // Back at the top the chapter is reset; buildLevel resets the page at level 0.
    if (t.level == 0) t.chapter = 0;
  } else if (!(buttons & 1)) {
    return false;
  } else if (h == kHoverPrev || h == kHoverNext || (h >= kHoverPage && h < kHoverPage + kPageButtons)) {
    if (t.pages == 0) return false;
    // Arrows wrap: with 3 pages, prev on page 0 goes to page 2 and next on page 2 goes to page 0.
    if (h == kHoverPrev) t.page = t.page == 0 ? t.pages - 1 : t.page - 1;
    if (h == kHoverNext) t.page = t.page + 1 >= t.pages ? 0 : t.page + 1;
    if (h >= kHoverPage) t.page = h - kHoverPage;
  } else if (h >= 1 && h <= static_cast<int>(t.listed.size()) && t.level < 2) {
    (t.level == 0 ? t.chapter : t.branch) = h - 1;
    // The clicked box becomes the chapter at level 0 or the branch at level 1; boxes at level 2
    // lead nowhere.
    ++t.level;
  } else {
    return false;
  }
  buildLevel();
  // Boxes moved with the rebuild, so hover is recomputed from the current pointer at once instead
  // of waiting for treeHover.
  state.hover = hoverCode(input.mouseX, input.mouseY);
  return true;
}

void selTreeClick(int buttons) {
  if (play.gameMode == kModeSelTree) treeClick(buttons);
}

void drawTree(int ox, int oy) {
  if (!state.treeOpen) return;
  const TreeScreen& t = tree();
  kit::setBlendMode(kit::kBlendAlpha, 255);
  kit::drawGraph(ox, oy, t.panelD[0], true);
  const int h = state.hover;
  if (h >= 1 && h <= static_cast<int>(t.listed.size())) {
    const SelNode& n = t.nodes[static_cast<size_t>(t.listed[static_cast<size_t>(h - 1)])];
    // The hover panel is drawn at the hovered box's corner.
    kit::drawGraph(ox + n.x, oy + n.y, t.panelD[1], true);
  }
  kit::drawGraph(ox + t.exitX1, oy + t.exitY1, t.fixedD[h == kHoverExit ? 1 : 0], true);
  // The gamepad's stops: the boxes, the exit and the page controls.
  for (int i : t.listed) {
    const SelNode& n = t.nodes[static_cast<size_t>(i)];
    kit::addClickTarget(n.x, n.y, t.boxW, t.boxH);
  }
  kit::addClickTarget(t.exitX1, t.exitY1, t.exitX2 - t.exitX1, t.exitY2 - t.exitY1);
  if (t.pages != 0) {
    kit::addClickTarget(t.prevX, t.prevY, t.arrowW, t.arrowH);
    kit::addClickTarget(t.nextX, t.nextY, t.arrowW, t.arrowH);
    for (int j = 0; j < std::min(t.pages, kPageButtons); ++j)
      kit::addClickTarget(t.pageXY[static_cast<size_t>(2 * j)], t.pageXY[static_cast<size_t>(2 * j + 1)], t.pageW,
                          t.pageH);
  }
  // Arrows and page buttons appear only for a paged chapter.
  if (t.pages == 0) return;
  kit::drawGraph(ox + t.prevX, oy + t.prevY, t.fixedD[h == kHoverPrev ? 4 : 3], true);
  kit::drawGraph(ox + t.nextX, oy + t.nextY, t.fixedD[h == kHoverNext ? 6 : 5], true);
  for (int j = 0; j < std::min(t.pages, kPageButtons); ++j) {
    // A page button is lit when it is hovered or when it is the current page.
    const bool lit = h == kHoverPage + j || t.page == j;
    kit::drawGraph(ox + t.pageXY[static_cast<size_t>(2 * j)], oy + t.pageXY[static_cast<size_t>(2 * j + 1)],
                   t.fixedD[static_cast<size_t>(lit ? 8 + 2 * j : 7 + 2 * j)], true);
  }
}

void closeTree() {
  TreeScreen& t = tree();
  releasePanel();
  for (int& d : t.fixedD) freeSurface(d);
  for (int& p : t.fixed) freeSurface(p);
  // Resetting to TreeScreen{} also empties nodes, so the next openSelectionTree reads the data
  // file afresh.
  t = TreeScreen{};
  // hover is shared with the choice menu, so it is cleared only when the tree was open.
  if (state.treeOpen) state.hover = 0;
  state.treeOpen = false;
}

}  // namespace velt::choices
