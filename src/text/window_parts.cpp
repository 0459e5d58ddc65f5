// The message window: geometries, frame pictures, fades, click-wait mark, quick buttons, panic.
#include <algorithm>
#include <cstdio>

#include "core/settings.h"
#include "core/state.h"
#include "graphics/graphics.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "sound/sound.h"
#include "core/variables.h"
#include "text/text_local.h"

namespace velt::text {

Window window;

using core::configByte;
using core::configShort;
using core::play;
using core::G;
using core::S;

namespace {

// Paired by index with window.backlogParts; a part missing from the archives leaves -1 in its
// slot.
const char* const kBacklogParts[11] = {"sys_bl_bar",  "sys_bl_cur",   "sys_bl_up1",  "sys_bl_up2",
                                       "sys_bl_down1", "sys_bl_down2", "sys_bl_vr1",  "sys_bl_vr2",
                                       "sys_bl_end1", "sys_bl_end2",  "sys_bl_line"};

// A picture of the archives, or -1 without a word when it is not there (optional parts).
int loadOptional(const std::string& name) {
  if (name.empty() || !resources::imageExists(name)) return -1;
  return resources::loadImage(name);
}

// Deletes the old surface before taking the new handle, so every owned handle field goes through
// here. Passing -1 empties the field.
void replace(int& handle, int image) {
  kit::deleteSurface(handle);
  handle = image;
}

// Fades take ms / refreshRate() frames. For example, 600 ms at the default 60 gives 10 frames. A
// zero or negative S(16) falls back to 60.
int refreshRate() { return S(16) > 0 ? S(16) : 60; }

// Each pixel keeps its alpha and takes the RGB from the low bytes of G46..G48. For example,
// G46=255, G47=0 and G48=128 give 0xFF0080 under every alpha.
void recolourFrame() {
  kit::Surface* s = kit::surface(window.frame);
  if (!s || G(49) == 0) return;
  const uint32_t rgb = (static_cast<uint32_t>(G(46) & 0xFF) << 16) | (static_cast<uint32_t>(G(47) & 0xFF) << 8) |
                       static_cast<uint32_t>(G(48) & 0xFF);
  for (uint32_t& p : s->pixels) p = (p & 0xFF000000u) | rgb;
}

bool buttonHidden(int n) {
  if (S(1) == 2 && n >= 5 && n <= 8) return true;  // no saving or loading in a recollection
  return n == 11 && S(1) == 1;
}

// The hover test and the drawing both use this base, so a button's hit area matches where it is
// drawn.
void placementBase(int& x, int& y) {
  if (window.baseFromOrigin != 0) {
    x = graphics::composer.screenOriginX;
    y = graphics::composer.screenOriginY;
  } else {
    x = S(184);
    y = S(185);
  }
}

bool textWasRead() { return S(809) != 0; }

}  // namespace

// A nine-slice from the parts picture cut into 3 x 3 cells. The centre is tiled first, then the
// edges, then the corners, so later cells overwrite overlaps. With the 48 x 48 fallback (16 px
// cells), a 500 x 40 frame gets one centre row at y=16 and bottom edges at y=24, which overwrite
// it. The image is returned blank when the parts are missing.
int buildFrame(int width, int height) {
  const int img = kit::createImage(width, height);
  const kit::Surface* parts = kit::surface(window.parts);
  kit::Surface* dst = kit::surface(img);
  if (!parts || !dst) return img;
  const int cw = parts->width / 3, ch = parts->height / 3;
  if (cw <= 0 || ch <= 0) return img;
  auto cell = [&](int cx, int cy, int dx, int dy) {
    for (int y = 0; y < ch; ++y) {
      const int yy = dy + y;
      if (yy < 0 || yy >= height) continue;
      for (int x = 0; x < cw; ++x) {
        const int xx = dx + x;
        if (xx >= 0 && xx < width) dst->row(yy)[xx] = parts->row(cy * ch + y)[cx * cw + x];
      }
    }
  };
  for (int y = ch; y < height - ch; y += ch)
    for (int x = cw; x < width - cw; x += cw) cell(1, 1, x, y);
  for (int x = cw; x < width - cw; x += cw) cell(1, 0, x, 0), cell(1, 2, x, height - ch);
  for (int y = ch; y < height - ch; y += ch) cell(0, 1, 0, y), cell(2, 1, width - cw, y);
  cell(0, 0, 0, 0), cell(2, 0, width - cw, 0), cell(0, 2, 0, height - ch), cell(2, 2, width - cw, height - ch);
  return img;
}

// With config byte 523 set, the characters per line and the lines are derived from the text area.
// For example, textW 640 and cell 32 give 640/32-1 = 19, and textH 130 and lineH 40 give
// (130-10)/40 = 3.
void applyGeometryValues(int mode) {
  // The default block: cell width, line height, characters per line, lines, text offset x
  // and y, window x and y, text area width and height, name box x and y.
  const int base = mode == 1 ? 560 : 528;
  int cell = configShort(base), lineH = configShort(base + 2);
  int perLine = configShort(base + 4), lines = configShort(base + 6);
  const int textW = configShort(base + 16), textH = configShort(base + 18);
  if (configByte(523) != 0) {
    if (cell > 0) perLine = textW / cell - 1;
    if (lineH > 0) lines = (textH - 10) / lineH;
  }
  if (mode == 2) {
    // CHG_TW set the rest; only the cell and line come from the defaults.
    S(192) = configShort(528);
    S(193) = configShort(530);
    return;
  }
  S(192) = cell;
  S(193) = lineH;
  S(190) = perLine;
  S(191) = lines;
  S(186) = configShort(base + 8);
  S(187) = configShort(base + 10);
  S(188) = textW;
  S(189) = textH;
  // Mode 1 puts the window at the screen origin; mode 0 takes it from config 540/542.
  if (mode == 1) {
    S(184) = S(185) = 0;
  } else {
    S(184) = configShort(540);
    S(185) = configShort(542);
  }
  S(194) = configShort(548);
  S(195) = configShort(550);
}

// Cached by geometryMode, so a repeated mode reloads nothing; forcing a reload needs geometryMode
// set to -1 first. frame2 and faceFrame change only in mode 0. The frame size drops to 0 x 0 when
// no frame loads.
void setGeometry(int mode) {
  if (mode == window.geometryMode) return;
  window.geometryMode = mode;
  applyGeometryValues(mode);
  switch (mode) {
    case 0: {
      replace(window.frame, loadOptional("sys_tw"));
      // Without sys_tw, a frame is built from the parts at config 596 x 598; the recolour then
      // applies to either picture.
      if (window.frame < 0 && configShort(596) > 0 && configShort(598) > 0)
        window.frame = buildFrame(configShort(596), configShort(598));
      recolourFrame();
      replace(window.frame2, loadOptional("sys_tw2"));
      replace(window.faceFrame, loadOptional("sys_tw_face"));
      break;
    }
    case 1:
      replace(window.frame, -1);
      break;
    default:
      replace(window.frame, loadOptional(window.customFrame));
      break;
  }
  window.frameWidth = window.frameHeight = 0;
  kit::surfaceSize(window.frame, window.frameWidth, window.frameHeight);
}

// The parts must be loaded before select's buildFrame and before setGeometry(0) may build a frame.
// buttonStyle is read here, so a style must be set before this runs to drop the hover pictures.
void loadWindowPictures() {
  replace(window.nameBox, loadOptional("sys_np"));
  window.clickCells = configByte(589);
  replace(window.clickMark, window.clickCells != 0 ? loadOptional("sys_clickw") : -1);
  int w = 0, h = 0;
  if (kit::surfaceSize(window.clickMark, w, h) && window.clickCells > 0) {
    // Each click-mark cell is the strip width over the cell count. For example, 256 px with 8
    // cells gives 32.
    window.clickCellWidth = w / window.clickCells;
    window.clickHeight = h;
  }
  replace(window.parts, loadOptional("win_parts"));
  if (window.parts < 0) {
    window.parts = kit::createImage(48, 48);
    // A grey, half-transparent 48 x 48 fallback, so built frames still show.
    if (kit::Surface* s = kit::surface(window.parts)) std::fill(s->pixels.begin(), s->pixels.end(), 0x80404040u);
  }
  replace(window.select, loadOptional("sys_sel"));
  if (window.select < 0) window.select = buildFrame(500, 40);
  replace(window.select2, loadOptional("sys_sel2"));
  for (size_t i = 0; i < window.backlogParts.size(); ++i)
    replace(window.backlogParts[i], loadOptional(kBacklogParts[i]));
  window.zoomMax = configByte(622);
  window.baseFromOrigin = configByte(623);
  for (int n = 0; n < kQuickButtons; ++n) {
    QuickButton& b = window.buttons[n];
    char name[32];
    std::snprintf(name, sizeof name, "SYS_QB%02dA", n + 1);
    replace(b.pictures[0], loadOptional(name));
    // Index 8 is the letter after "SYS_QBnn", switching A to B and then C.
    name[8] = 'B';
    replace(b.pictures[1], window.buttonStyle == 1 ? -1 : loadOptional(name));
    name[8] = 'C';
    replace(b.pictures[2], loadOptional(name));
    b.state = b.pictures[0] >= 0 ? 0 : -1;
    b.width = b.height = 0;
    kit::surfaceSize(b.pictures[0], b.width, b.height);
    b.x = configShort(624 + 4 * n);
    b.y = configShort(626 + 4 * n);
    b.zoom = 0;
  }
  replace(window.hoverMark, loadOptional("SYS_QB_ON"));
  replace(window.hoverMark2, loadOptional("SYS_QB_ON2"));
  window.nameWidth = std::clamp(configShort(600), 0, kit::kMaxSurfaceSide);
  window.nameHeight = std::clamp(configShort(602), 0, kit::kMaxSurfaceSide);
  // At least 1 x 1, so a zero configured size still gives a valid image.
  replace(message.nameImage, kit::createImage(std::max(1, window.nameWidth), std::max(1, window.nameHeight)));
  message.nameDrawable = message.nameImage;
  window.geometryMode = -1;
  setGeometry(0);
  clearPage();
}

// Already shown (S(14)=1) does nothing. A fade-out still running keeps its level, so the fade-in
// continues from there. For example, 300 ms at 60 Hz from level 0 gives 5 frames with a step of
// 13107.
void fadeWindowIn(int ms) {
  if (S(14) == 1) return;
  const int frames = ms / refreshRate();
  // A hidden window with no fade running is fully transparent, whatever it was before.
  if (window.framesLeft == 0) window.level = 0;
  // Under two frames, or while skipping, the window is shown at once.
  if (frames < 2 || play.skipOn) {
    S(14) = 1;
    window.level = 0xFFFF;
    window.framesLeft = 0;
    return;
  }
  window.step = (0xFFFF - window.level) / frames;
  window.target = 0xFFFF;
  window.framesLeft = frames;
}

// S(14) drops at once, while drawWindow keeps drawing until framesLeft reaches 0. The step is
// negative, and any remainder of the division is taken up by snapping to the target on the last
// frame.
void fadeWindowOut(int ms) {
  if (S(14) == 0 && window.framesLeft == 0) return;
  const int frames = ms / refreshRate();
  S(14) = 0;
  if (frames < 2 || play.skipOn) {
    window.level = 0;
    window.framesLeft = 0;
    return;
  }
  window.step = -window.level / frames;
  window.target = 0;
  window.framesLeft = frames;
}

bool fadeRunning() { return window.framesLeft != 0; }

bool clickMarkShowing() {
  return play.sysScreen == 0 && play.gameMode == 1 && play.waitMode != 0 && play.skipOn == 0 &&
         play.typingState == 0 && (S(14) != 0 || window.framesLeft != 0);
}

// Every call resets hover and active states to normal, then marks button 1 active while skipping
// and button 4 while auto is on. The first button whose rectangle holds the mouse wins. Buttons
// whose actions are barred by S(0), S(1), G(65), the read state or S(20) lose their hover. Sound 4
// plays only when the hovered button changes.
void hoverUpdate() {
  if (play.sysScreen >= 3 || S(14) != 1) return;
  for (auto& b : window.buttons)
    if (b.state == 1 || b.state == 2) b.state = 0;
  if (window.buttons[0].state >= 0 && (play.skipOn || play.skipRequest)) window.buttons[0].state = 2;
  if (window.buttons[3].state >= 0 && play.autoUnit != 0) window.buttons[3].state = 2;
  const int before = window.hovered;
  window.hovered = 0;
  if ((play.gameMode != 1 && play.gameMode != 2) || play.effectWait != 0) return;
  int bx = 0, by = 0;
  placementBase(bx, by);
  const int mx = core::input.mouseX - bx, my = core::input.mouseY - by;
  for (int n = 1; n <= kQuickButtons; ++n) {
    const QuickButton& b = window.buttons[n - 1];
    if (b.state < 0 || (S(1) == 2 && n >= 5 && n <= 8)) continue;
    if (mx >= b.x && mx < b.x + b.width && my >= b.y && my < b.y + b.height) {
      window.hovered = n;
      break;
    }
  }
  const int n = window.hovered;
  if ((n == 1 && G(65) == 0 && !textWasRead()) || ((n == 5 || n == 7) && (S(0) == 2 || S(1) != 1)) ||
      ((n == 6 || n == 8) && (S(0) > 0 || S(1) != 1)) || S(20) != 0)
    window.hovered = 0;
  if (window.hovered != 0) {
    window.buttons[window.hovered - 1].state = 1;
    if (window.hovered != before) playSystemSound(4);
  }
}

// Hover is recomputed first, so the click acts on the button under the mouse now, and again after
// the action, since the action may change the state it depends on. true means the press was
// consumed.
bool quickButtonClick() {
  if ((play.gameMode != 1 && play.gameMode != 2) || graphics::composer.shakeType != 0 || S(14) != 1) return false;
  hoverUpdate();
  const int n = window.hovered;
  if (n == 0) return false;
  QuickButton& b = window.buttons[n - 1];
  if (b.pictures[2] >= 0) b.state = 2;
  runQuickAction(n);
  window.hovered = 0;
  hoverUpdate();
  return true;
}

void drawQuickButtons(int ox, int oy) {
  int bx = 0, by = 0;
  placementBase(bx, by);
  if (window.baseFromOrigin == 0) bx += ox, by += oy;
  for (int n = 1; n <= kQuickButtons; ++n) {
    QuickButton& b = window.buttons[n - 1];
    if (b.state < 0 || buttonHidden(n)) continue;
    if (window.zoomMax != 0)
      b.zoom = n == window.hovered ? std::min(window.zoomMax, b.zoom + 10) : std::max(0, b.zoom - 5);
    int pic = b.pictures[0];
    if (window.buttonStyle == 1) {
      if (b.state == 2 && b.pictures[2] >= 0) pic = b.pictures[2];
    } else if (b.state >= 1 && b.pictures[b.state] >= 0) {
      pic = b.pictures[b.state];
    }
    const int x = bx + b.x, y = by + b.y;
    if (b.zoom > 0) {
      const int hw = b.width * (b.zoom + 100) / 200, hh = b.height * (b.zoom + 100) / 200;
      const int cx = x + b.width / 2, cy = y + b.height / 2;
      kit::drawExtendGraph(cx - hw, cy - hh, cx + hw, cy + hh, pic, true);
    } else if (window.buttonStyle != 1 && b.state == 1) {
      kit::drawGraph(x + window.hoverDX, y + window.hoverDY, pic, true);
    } else {
      kit::drawGraph(x, y, pic, true);
    }
    if (window.buttonStyle == 1 && n == window.hovered)
      kit::drawGraph(x + window.hoverDX, y + window.hoverDY, n == 2 ? window.hoverMark2 : window.hoverMark, true);
  }
}

// Each call advances the fade one frame, so a fade's length counts draws. For example, level
// 0x8000 with G(67)=200 gives a frame opacity of 100 and a text opacity of 128. S(14) becomes 1
// only when a fade-in completes.
void drawWindow(int ox, int oy) {
  // 1. The fade.
  int frameOpacity = G(67), textOpacity = 255;
  if (window.framesLeft != 0) {
    window.level += window.step;
    if (--window.framesLeft == 0) {
      window.level = window.target;
      if (window.target == 0xFFFF) S(14) = 1;
    }
    frameOpacity = (window.level * G(67)) >> 16;
    textOpacity = window.level / 256;
  }
  // 2. Frame, text, face, name and buttons.
  if (S(14) != 0 || window.framesLeft != 0) {
    const int wx = ox + S(184), wy = oy + S(185);
    kit::setBlendMode(kit::kBlendAlpha, frameOpacity);
    // With S(803)=1 no frame pictures are drawn. frame2 goes over the text and face.
    if (S(803) != 1) kit::drawGraph(wx, wy, window.frame, true);
    kit::setBlendMode(kit::kBlendAlpha, textOpacity);
    drawMessageText(ox, oy, textOpacity);
    kit::setBlendMode(kit::kBlendAlpha, textOpacity);
    if (graphics::layers.face.shown != 0) {
      graphics::drawFace(ox, oy);
      if (S(803) != 1) kit::drawGraph(wx, wy, window.faceFrame, true);
    }
    if (frameOpacity != 0 && S(803) != 1) {
      kit::setBlendMode(kit::kBlendAlpha, frameOpacity);
      kit::drawGraph(wx, wy, window.frame2, true);
    }
    if (message.nameState != 0) {
      // Config byte 591 at 0 draws the name box at S194/S195, with the name inside it at the
      // 604/606 offsets; otherwise the name alone is drawn at 604/606 from the window.
      if (configByte(591) == 0) {
        kit::setBlendMode(kit::kBlendAlpha, G(67));
        kit::drawGraph(wx + S(194), wy + S(195), window.nameBox, true);
        kit::setBlendMode(kit::kBlendAlpha, textOpacity);
        kit::drawGraph(wx + S(194) + configShort(604), wy + S(195) + configShort(606), message.nameDrawable, true);
      } else {
        kit::setBlendMode(kit::kBlendAlpha, textOpacity);
        kit::drawGraph(wx + configShort(604), wy + configShort(606), message.nameDrawable, true);
      }
    }
    kit::setBlendMode(kit::kBlendAlpha, textOpacity);
    drawQuickButtons(ox, oy);
  }
  // 3. The click-wait mark.
  kit::setBlendMode(kit::kBlendAlpha, 255);
  // The cell advances every configByte(590) draws. With byte 588 set it runs back and forth: with
  // 4 cells it shows 0,1,2,3,2,1, then wraps to 0.
  if (clickMarkShowing()) {
    const int c = window.clickCells;
    if (++window.clickCounter >= configByte(590)) {
      ++window.clickCell;
      window.clickCounter = 0;
    }
    int shown = 0;
    if (configByte(588) == 0) {
      if (window.clickCell >= c) window.clickCell = 0;
      shown = window.clickCell;
    } else {
      if (window.clickCell >= 2 * c - 2) window.clickCell = 0;
      shown = window.clickCell < c ? window.clickCell : 2 * c - 2 - window.clickCell;
    }
    if (window.clickMark >= 0 && c > 0) {
      int x = ox + S(184), y = oy + S(185);
      // Placed at config 616/618 within the window, or at S182/S183 (set by CHG_TW) when S(803) is
      // nonzero.
      if (S(803) == 0)
        x += configShort(616), y += configShort(618);
      else
        x += S(182), y += S(183);
      kit::drawRectGraph(x, y, window.clickCellWidth * shown, 0, window.clickCellWidth, window.clickHeight,
                         window.clickMark, true, false);
    }
  }
}

// Every owned picture is deleted before the record goes back to its defaults, which set each
// handle to -1.
void releaseWindow() {
  for (int* h : {&window.frame, &window.frame2, &window.faceFrame, &window.nameBox, &window.clickMark, &window.parts,
                 &window.select, &window.select2, &window.hoverMark, &window.hoverMark2, &window.panic})
    replace(*h, -1);
  for (int& h : window.backlogParts) replace(h, -1);
  for (auto& b : window.buttons)
    for (int& p : b.pictures) replace(p, -1);
  window = Window{};
}

}  // namespace velt::text
