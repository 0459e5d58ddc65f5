// The small fixed font of the system screens: a 16 x 16 coverage table and its text drawing.
#include <algorithm>
#include <cstring>

#include "kit/encoding.h"
#include "kit/font.h"
#include "kit/kit.h"
#include "text/text_local.h"

namespace velt::text {

SystemFont systemFont;

namespace {

constexpr int kCell = 16;

// The work canvas (256 x 256, one coverage byte a pixel, as the blue byte of the original).
uint8_t canvas[256 * 256];

int canvasFont(int pixels) {
  // The canvas font as it stands: its face was last set by the cache build or the system font.
  if (fontCache.canvasFont >= 0 && fontCache.canvasFontPixels == pixels) return fontCache.canvasFont;
  kit::closeFont(fontCache.canvasFont);
  fontCache.canvasFont = kit::openFont(fontCache.canvasFace, pixels, fontCache.canvasBold != 0);
  fontCache.canvasFontPixels = pixels;
  return fontCache.canvasFont;
}

void clearCanvas(int w, int h) {
  for (int y = 0; y < std::min(h, 256); ++y) std::memset(canvas + y * 256, 0, static_cast<size_t>(std::min(w, 256)));
}

// Codes the table holds: single bytes below 224, and double-byte codes 0x8140..0x9FFF or
// 0xE040..0xEFFF with a trail byte of 0x40..0xFC.
bool drawable(int code) {
  if (code < 32) return false;
  if (code < 224) return true;
  const int lo = code & 0xFF;
  return ((code >= 0x8140 && code <= 0x9FFF) || (code >= 0xE040 && code <= 0xEFFF)) && lo >= 0x40 && lo <= 0xFC;
}

// Walks CP932 text: each code with its half-width units so far.
template <typename F>
void walk(const std::string& text, size_t limit, F f) {
  int units = 0;
  for (size_t i = 0; i < limit && i < text.size();) {
    int len = 1;
    const int code = readCode(text, i, len);
    i += static_cast<size_t>(len);
    f(code, units);
    units += code >= 0x8140 ? 2 : 1;
  }
}

}  // namespace

void buildSystemFont() {
  kit::closeFont(systemFont.font);
  systemFont = SystemFont{};
  systemFont.glyphSize = kCell;
  systemFont.ready.assign(static_cast<size_t>(kGlyphCount), 0);  // the table comes with the first cell
  setCanvasFace(kit::toCp932(u8"ＭＳ ゴシック"), fontCache.canvasBold);
  systemFont.face = fontCache.canvasFace;
  systemFont.bold = fontCache.canvasBold;
  const int points = 12 * 96 / kit::screenPixelsPerInch();
  systemFont.pixels = kit::fontPixelSize(points, kit::screenPixelsPerInch());
}

uint8_t* systemGlyphCell(int code) {
  const int index = glyphIndex(code);
  if (!drawable(code) || index < 0 || systemFont.ready.empty()) return nullptr;
  if (systemFont.table.empty()) systemFont.table.assign(static_cast<size_t>(kGlyphCount) * kCell * kCell, 0);
  uint8_t* cell = systemFont.table.data() + static_cast<size_t>(index) * kCell * kCell;
  if (systemFont.ready[static_cast<size_t>(index)]) return cell;
  systemFont.ready[static_cast<size_t>(index)] = 1;
  // The codes a full build renders; the others stay empty cells.
  const bool rendered = code < 224 ? (code <= 126 || code >= 161) : (code & 0xFF) != 0x7F;
  if (!rendered) return cell;
  if (systemFont.font < 0) systemFont.font = kit::openFont(systemFont.face, systemFont.pixels, systemFont.bold != 0);
  clearCanvas(kCell, kCell);
  kit::drawGlyphCoverage(systemFont.font, code, canvas, kCell, kCell, 256, 0, 0);
  for (int r = 0; r < kCell; ++r) std::memcpy(cell + r * kCell, canvas + r * 256, kCell);
  return cell;
}

void drawSystemGlyph(int code, uint32_t colour, int x, int y, int picture) {
  kit::Surface* s = kit::surface(picture);
  const uint8_t* cell = s ? systemGlyphCell(code) : nullptr;
  if (!cell) return;
  // Clipped on every side: callers place labels partly off their pictures.
  for (int r = 0; r < kCell; ++r) {
    const int yy = y + r;
    if (yy < 0 || yy >= s->height) continue;
    uint32_t* row = s->row(yy);
    for (int c = 0; c < kCell; ++c) {
      const int xx = x + c;
      const uint32_t v = cell[r * kCell + c];
      if (xx < 0 || xx >= s->width || v == 0) continue;
      row[xx] = (v * 0x01010101u) & colour;
    }
  }
}

void drawSystemText(const std::string& text, int x, int y, int picture, uint32_t colour, int width) {
  int n = static_cast<int>(text.size());
  if (width / 8 - 2 < n) n = width / 8 - 2;
  if (n <= 0) return;
  walk(text, static_cast<size_t>(n), [&](int code, int units) { drawSystemGlyph(code, colour, x + 8 * units, y, picture); });
}

void drawCanvasText(const std::string& text, int x, int y, int size, int picture, uint32_t colour) {
  kit::Surface* s = kit::surface(picture);
  if (!s || size <= 0 || size > 230) return;
  const int font = canvasFont(kit::fontPixelSize(size, kit::screenPixelsPerInch()));
  const int w = size + 12, h = size + 20;
  walk(text, text.size(), [&](int code, int units) {
    const int px = static_cast<int>(x + size * units * 2.0 / 3.0);
    if (code < 32) return;
    clearCanvas(w, h);
    kit::drawGlyphCoverage(font, code, canvas, std::min(w, 256), std::min(h, 256), 256, 0, 0);
    for (int r = 0; r < h && r < 256; ++r) {
      const int yy = y + r;
      if (yy < 0 || yy >= s->height) continue;
      uint32_t* row = s->row(yy);
      for (int c = 0; c < w && c < 256; ++c) {
        const int xx = px + c;
        const uint32_t v = canvas[r * 256 + c];
        if (xx < 0 || xx >= s->width || v == 0) continue;
        row[xx] = (v * 0x01010101u) & colour;
      }
    }
  });
}

}  // namespace velt::text
