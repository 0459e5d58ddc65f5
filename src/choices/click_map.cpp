// The click map: a full-screen picture with clickable areas, defined in the data file "_MAP"
// (gameMode 3).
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
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/script_ops.h"
#include "script/slot.h"

namespace velt::choices {

using namespace velt::core;

namespace {

// Missing pictures and bad areas are resource reports. A missing map is reported as a runtime
// error instead.
void report(const std::string& text) { reportError(kReportResource, text); }

// An optional leading '-' followed by digits only. "", "-", "+5" and " 5" all fail. Used to tell
// effect numbers apart from picture names on the GRA line.
bool isNumber(const std::string& s) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// A picture of the map, owned by the map; a missing one is reported and left out.
int mapPicture(const std::string& name, const std::string& map) {
  // An empty name is left out without a report.
  if (name.empty()) return -1;
  const int img = choices::loadPicture(name);
  // The report text is converted to CP932, the encoding the report sink expects.
  if (img < 0) report("CMAP " + map + ": " + name + kit::toCp932(u8": 画像がない"));
  return img;
}

// One OBJ line. Field 2 of the line is not read.
struct ObjLine {
  std::string condition, picture;
  int x = 0, y = 0;
};

// One map block as read from the file, before any picture is loaded.
struct MapDef {
  int type = 0;
  std::string base, hover, third;
  std::vector<std::string> parts;  // 1..19
  std::vector<std::string> areas;  // area lines in file order
  std::vector<ObjLine> objects;
  int effect = 1;
  int fadeAll = 0;  // type 2: "F" in the GRA flags
};

// The block ":NAME" of the map file; false when there is none.
bool readDefinition(const std::vector<std::string>& lines, const std::string& name, MapDef& def) {
  // The name is upper-cased so it can match the data file's upper-cased lines.
  const std::string head = ":" + kit::upperCp932(name);
  size_t i = 0;
  while (i < lines.size() && lines[i] != head) ++i;
  if (i == lines.size()) return false;
  std::vector<std::string> gra;
  // The block runs to the next line that starts with ':' or to the end of the file; empty lines do
  // not end it.
  for (++i; i < lines.size() && (lines[i].empty() || lines[i][0] != ':'); ++i) {
    const std::string& l = lines[i];
    // Blank lines and '#' comments are skipped.
    if (l.empty() || l[0] == '#') continue;
    auto after = [&l](const char* key) { return l.substr(std::char_traits<char>::length(key)); };
    if (l.starts_with("TYPE:")) {
      // TYPE is clamped, so "TYPE:5" reads as type 2.
      def.type = std::clamp(core::dataNumber(after("TYPE:")), 0, 2);
    } else if (l.starts_with("GPARTS:")) {
      const std::string v = after("GPARTS:");
      def.base = field(v, 0, ",");
      def.parts.clear();
      // Part pictures start at field 1 and stop at the first empty field, so "B,P1,,P3" keeps only
      // P1.
      for (int k = 1;; ++k) {
        const std::string p = field(v, k, ",");
        if (p.empty()) break;
        if (k > kMaxMapParts) {
          report("CMAP " + name + ": more than 19 part pictures; the rest are left out");
          break;
        }
        def.parts.push_back(p);
      }
    } else if (l.starts_with("GRA:")) {
      const std::string v = after("GRA:");
      // Always exactly five fields, empty when missing, so gra[0] to gra[4] below are in range. A
      // second GRA line appends behind the first and is never read.
      for (int k = 0; k < 5; ++k) gra.push_back(field(v, k, ","));
    } else if (l.starts_with("OBJ:")) {
      const std::string v = after("OBJ:");
      // Fields 0 and 1 are the condition and the picture; fields 3 and 4 are the position.
      def.objects.push_back(ObjLine{field(v, 0, ","), field(v, 1, ","), core::dataNumber(field(v, 3, ",")), core::dataNumber(field(v, 4, ","))});
    } else {
      // Any other line, including a mistyped keyword, becomes an area line.
      def.areas.push_back(l);
    }
  }
  // The GRA line reads by the map's type, which may come after it.
  if (!gra.empty()) {
    def.base = gra[0];
    def.hover = gra[1];
    // Type 2: field 3 holds flags, where an 'F' turns fading on for every area. Field 4 is the
    // effect, and 0 gives effect 4.
    if (def.type == 2) {
      def.third = gra[2];
      def.fadeAll = gra[3].find('F') != std::string::npos ? 1 : 0;
      def.effect = core::dataNumber(gra[4]) != 0 ? core::dataNumber(gra[4]) : 4;
    } else {
      // Types 0 and 1: a nonzero number in the third field is the effect; anything else there is
      // the third picture. "B,H,3" gives effect 3 and no third picture, while "B,H,X,2" gives
      // third picture X and effect 2.
      if (isNumber(gra[2]) && core::dataNumber(gra[2]) != 0)
        def.effect = core::dataNumber(gra[2]);
      else
        def.third = gra[2];
      if (isNumber(gra[3]) && core::dataNumber(gra[3]) != 0) def.effect = core::dataNumber(gra[3]);
    }
  }
  return true;
}

// Keeps an area on the screen; -> false when nothing of it is left there.
bool clipArea(Item& a, const std::string& map) {
  // An area that is on the screen and not empty passes without a report. Any other area, inverted
  // ones included, is reported and clamped. On a 640x480 screen, 600,400,700,500 becomes
  // 600,400,640,480 and is kept, but 700,0,800,10 shrinks to zero width and gives false.
  const int w = process.screenWidth, h = process.screenHeight;
  if (a.x1 >= 0 && a.y1 >= 0 && a.x2 <= w && a.y2 <= h && a.x1 < a.x2 && a.y1 < a.y2) return true;
  report("CMAP " + map + ": the area " + std::to_string(a.x1) + "," + std::to_string(a.y1) + "," +
         std::to_string(a.x2) + "," + std::to_string(a.y2) + " lies outside the screen");
  a.x1 = std::clamp(a.x1, 0, w);
  a.x2 = std::clamp(a.x2, 0, w);
  a.y1 = std::clamp(a.y1, 0, h);
  a.y2 = std::clamp(a.y2, 0, h);
  return a.x1 < a.x2 && a.y1 < a.y2;
}

// Copies the rectangle (x1, y1)-(x2, y2) of one picture into the same place of another.
void copyRect(int dest, int src, int x1, int y1, int x2, int y2) {
  // A plain copy of pixels with no blending, clipped to both surfaces. A missing surface copies
  // nothing.
  kit::Surface* d = kit::surface(dest);
  const kit::Surface* s = kit::surface(src);
  if (!d || !s) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min({x2, d->width, s->width});
  y2 = std::min({y2, d->height, s->height});
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) d->row(y)[x] = s->row(y)[x];
}

// A part number outside 1..19 gives size 0, so its area comes out empty.
int partWidth(int p) { return p >= 1 && p <= kMaxMapParts ? state.map.partW[static_cast<size_t>(p)] : 0; }
int partHeight(int p) { return p >= 1 && p <= kMaxMapParts ? state.map.partH[static_cast<size_t>(p)] : 0; }

}  // namespace

void openClickMap(const std::string& name) {
  // Any earlier map is closed first, which frees its pictures.
  closeMap();
  std::vector<std::string> lines;
  MapDef def;
  if (!loadDataFile("_MAP", lines) || !readDefinition(lines, name, def)) {
    reportError(kReportRuntime, "CMAP " + name + kit::toCp932(u8"がない"));
    // No map: the script goes on past the block, as if nothing had been chosen.
    const int depth = script::callStack.blockDepth;
    // The script's position moves to the block's end, in slot 1 while a sub-script runs and slot 0
    // otherwise. When the end is unknown, the position is left unchanged.
    if (depth >= 1 && depth < script::kChoiceLevels && script::interp.choices[static_cast<size_t>(depth)].endPos > 0)
      script::slots.slot[S(kSubScript) != 0 ? 1 : 0].pc = script::interp.choices[static_cast<size_t>(depth)].endPos;
    play.gameMode = kModeScript;
    return;
  }
  MapPictures& m = state.map;
  m.base = mapPicture(def.base, name);
  // With no base picture, a blank image the size of the screen (at least 1x1) stands in for it.
  if (m.base < 0) m.base = kit::createImage(std::max(process.screenWidth, 1), std::max(process.screenHeight, 1));
  if (kit::Surface* s = kit::surface(m.base))
    for (uint32_t& p : s->pixels) p |= 0xFF000000u;  // drawn without transparency
  m.hover = mapPicture(def.hover, name);
  m.third = mapPicture(def.third, name);
  for (size_t k = 0; k < def.parts.size(); ++k) {
    const size_t p = k + 1;
    m.parts[p] = mapPicture(def.parts[k], name);
    kit::surfaceSize(m.parts[p], m.partW[p], m.partH[p]);
  }
  for (const ObjLine& o : def.objects) {
    // An object whose condition evaluates to 0 is skipped. The others are drawn into the base
    // picture for good, then their own pictures are freed.
    if (!o.condition.empty() && script::evaluateText(o.condition) == 0) continue;
    int pic = mapPicture(o.picture, name);
    graphics::composePicture(m.base, o.x, o.y, pic);
    freeSurface(pic);
  }

  // Area line j belongs to item j of the block; lines of items not offered are passed over.
  const int depth = script::callStack.blockDepth;
  const script::ChoiceLevel* level =
      depth >= 1 && depth < script::kChoiceLevels ? &script::interp.choices[static_cast<size_t>(depth)] : nullptr;
  state.cancelTarget = level ? level->cancelTarget : 0;
  // Never more than 20 items, whatever the block offers.
  const int offered = level ? std::clamp(level->offered, 0, kMaxItems) : 0;
  int fade = def.fadeAll;
  // j counts area lines of the file, and at most 20 are read.
  for (size_t j = 0; j < def.areas.size() && j < static_cast<size_t>(kMaxItems); ++j) {
    const std::string& l = def.areas[j];
    if (def.type == 0) {
      // Type 0 only: the fade setting carries from line to line. '*' turns it on, '0' turns it
      // off, and any other first character keeps it. Area lines are never empty, because blank
      // lines were skipped.
      if (l[0] == '*') fade = 1;
      if (l[0] == '0') fade = 0;
    }
    // The area of a disabled item is passed over, but only after its fade character has been
    // taken.
    if (!level || level->enabled[j] == 0) continue;
    if (static_cast<int>(state.items.size()) >= offered) break;
    Item a;
    // The k-th area taken gets the k-th offered text and body. With items enabled as 1,0,1, areas
    // 0 and 2 become items 1 and 2.
    a.text = level->texts[state.items.size()];
    a.target = level->bodies[state.items.size()];
    // Type 0: field 0 is the fade character, fields 1 to 4 are the rectangle, and fields 5 and 6
    // are the hover origin, which defaults to the top-left corner.
    if (def.type == 0) {
      a.x1 = core::dataNumber(field(l, 1, ","));
      a.y1 = core::dataNumber(field(l, 2, ","));
      a.x2 = core::dataNumber(field(l, 3, ","));
      a.y2 = core::dataNumber(field(l, 4, ","));
      a.hoverX = field(l, 5, ",").empty() ? a.x1 : core::dataNumber(field(l, 5, ","));
      a.hoverY = field(l, 6, ",").empty() ? a.y1 : core::dataNumber(field(l, 6, ","));
      a.fadeFlag = fade;
    } else if (def.type == 1) {
      a.x1 = core::dataNumber(field(l, 0, ","));
      a.y1 = core::dataNumber(field(l, 1, ","));
      a.part = core::dataNumber(field(l, 2, ","));
      a.hoverX = core::dataNumber(field(l, 3, ","));
      a.hoverY = core::dataNumber(field(l, 4, ","));
      a.hoverPart = core::dataNumber(field(l, 5, ","));
      a.x2 = a.x1 + partWidth(a.part);
      a.y2 = a.y1 + partHeight(a.part);
    } else {
      a.x1 = core::dataNumber(field(l, 0, ","));
      a.y1 = core::dataNumber(field(l, 1, ","));
      a.x2 = core::dataNumber(field(l, 2, ","));
      a.y2 = core::dataNumber(field(l, 3, ","));
      copyRect(m.base, m.third, a.x1, a.y1, a.x2, a.y2);
      a.hoverX = a.x1;
      a.hoverY = a.y1;
      a.fadeFlag = fade;
    }
    // The highlight is cut from the hover picture at the area's own size before clipping.
    const int dx = a.x1, dy = a.y1;
    if (!clipArea(a, name)) a.x2 = a.x1, a.y2 = a.y1;  // kept in order, never hit
    // The hover origin moves as far as clipping moved the corner. With x1=-10 and hoverX=100,
    // clipping gives x1=0 and hoverX=110, so the highlight stays in line.
    a.hoverX += a.x1 - dx;
    a.hoverY += a.y1 - dy;
    state.items.push_back(a);
  }
  // Fewer areas than offered items is reported. The items without an area cannot be clicked.
  if (static_cast<int>(state.items.size()) < offered)
    report("CMAP " + name + ": " + std::to_string(offered) + " items but " + std::to_string(state.items.size()) +
           " areas");

  state.mapType = def.type;
  state.mapEffect = def.effect;
  state.hover = 0;
  // Asks for an auto-save at a choice, but only when the play context is 1.
  if (S(kPlayContext) == 1) request(kRequestChoiceAutoSave);
  // With the pointer-on-choice setting, the pointer starts one pixel inside the first item.
  if (G(kPointerOnChoice) != 0 && !state.items.empty())
    kit::setMousePosition(state.items[0].x1 + 1, state.items[0].y1 + 1);
  play.gameMode = kModeClickMap;
  // The drawables are made only after the base is complete, objects and type-2 copies included.
  m.baseD = kit::makeDrawable(m.base);
  m.hoverD = m.hover >= 0 ? kit::makeDrawable(m.hover) : -1;
  m.thirdD = m.third >= 0 ? kit::makeDrawable(m.third) : -1;
  for (size_t p = 1; p <= kMaxMapParts; ++p) m.partD[p] = m.parts[p] >= 0 ? kit::makeDrawable(m.parts[p]) : -1;
  state.mapShown = true;
  // The map comes in with the block's effect.
  graphics::startTransition(def.effect);
}

void drawMap(int ox, int oy) {
  if (!state.mapShown) return;
  const MapPictures& m = state.map;
  kit::setBlendMode(kit::kBlendAlpha, 255);
  kit::drawGraph(ox, oy, m.baseD, false);
  // Each item's rectangle is also registered as a click target.
  for (const Item& a : state.items) kit::addClickTarget(a.x1, a.y1, a.x2 - a.x1, a.y2 - a.y1);  // the gamepad's stops
  // Type 1 shows every item's part picture, then the hovered item's hover part over it. There are
  // no objects and no fades.
  if (state.mapType == 1) {
    for (const Item& a : state.items) {
      if (a.part >= 1 && a.part <= kMaxMapParts) kit::drawGraph(ox + a.x1, oy + a.y1, m.partD[static_cast<size_t>(a.part)], true);
    }
    if (state.hover > 0 && state.hover <= static_cast<int>(state.items.size())) {
      const Item& a = state.items[static_cast<size_t>(state.hover - 1)];
      if (a.hoverPart >= 1 && a.hoverPart <= kMaxMapParts)
        kit::drawGraph(ox + a.hoverX, oy + a.hoverY, m.partD[static_cast<size_t>(a.hoverPart)], true);
    }
    return;
  }
  // Objects of layer 1 go under the highlights; layer 2 comes after them, on top.
  graphics::drawObjects(1);
  for (size_t i = 0; i < state.items.size(); ++i) {
    Item& a = state.items[i];
    int opacity = 0;
    // The hovered item is at full strength and its level is set to 16. Once left, with fading on,
    // each draw shows level×16, capped at 255, then steps down: 16 gives 255, 15 gives 240, down
    // to 1 giving 16, and then nothing.
    if (state.hover == static_cast<int>(i) + 1) {
      a.fadeLevel = 16;
      opacity = 255;
    } else if (a.fadeLevel != 0 && a.fadeFlag) {
      opacity = std::min(a.fadeLevel * 16, 255);
      --a.fadeLevel;
    } else {
      a.fadeLevel = 0;  // without the fade flag the highlight goes at once
    }
    if (opacity == 0) continue;
    kit::setBlendMode(kit::kBlendAlpha, opacity);
    // The source rectangle starts at the hover origin in the hover picture and has the area's
    // size.
    kit::drawRectGraph(ox + a.x1, oy + a.y1, a.hoverX, a.hoverY, a.x2 - a.x1, a.y2 - a.y1, m.hoverD, true, false);
  }
  // Full opacity is restored for the draws that follow.
  kit::setBlendMode(kit::kBlendAlpha, 255);
  graphics::drawObjects(2);
}

void closeMap() {
  MapPictures& m = state.map;
  const bool shown = state.mapShown;
  state.mapShown = false;
  // Only a shown map hands its base drawable to the background layer. baseD becomes -1 so the
  // freeing below leaves it alone, and the generation is bumped so the composer picks up the new
  // background.
  if (shown) {
    // The map stays on the screen as the background until the next background command.
    graphics::BgLayer& bg = graphics::layers.bg;
    // The old background drawable is deleted before it is replaced.
    kit::deleteSurface(bg.drawable);
    bg.drawable = m.baseD;
    bg.baseImage = -1;
    bg.baseKey.clear();
    ++graphics::composer.generation;
    m.baseD = -1;
    state.items.clear();
    state.hover = 0;
    state.cancelTarget = 0;
  }
  // Every handle is reset to -1 whether or not the map was shown, which lets reset and
  // openClickMap call this at any time.
  freeSurface(m.baseD);
  freeSurface(m.hoverD);
  freeSurface(m.thirdD);
  freeSurface(m.base);
  freeSurface(m.hover);
  freeSurface(m.third);
  // Index 0 is included, even though parts start at 1.
  for (size_t p = 0; p <= kMaxMapParts; ++p) {
    freeSurface(m.partD[p]);
    freeSurface(m.parts[p]);
    m.partW[p] = m.partH[p] = 0;
  }
}

}  // namespace velt::choices
