// The message font's glyph cache, its file "_FONTSET.VLT", sized glyphs and text into pictures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "core/state.h"
#include "kit/encoding.h"
#include "kit/font.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "core/variables.h"
#include "text/text_local.h"

namespace velt::text {

// The one shared store of fonts, glyph planes, the sized-glyph buffer, the heart picture and the
// hiragana pictures that every function below reads.
FontCache fontCache;

namespace {

constexpr const char* kFontsetName = "_FONTSET.VLT";

// Outside values (the registry's size adjustment) must not make the cache absurdly large.
constexpr int kMinFontSize = 4;
constexpr int kMaxFontSize = 64;

// Each glyph holds a grey plane followed by an alpha plane of cellWidth x cellHeight bytes. Font
// size 24 gives a 36 x 46 cell, so 3312 bytes per glyph.
size_t glyphBytes() { return static_cast<size_t>(fontCache.cellWidth) * fontCache.cellHeight * 2; }

// Glyphs of this one face are lowered by renderGlyph.
bool isMeiryo(const std::string& face) { return face == kit::toCp932(u8"メイリオ"); }

// Closes the kit fonts the cache holds.
void closeFonts() {
  kit::closeFont(fontCache.messageFont);
  kit::closeFont(fontCache.canvasFont);
  fontCache.messageFont = fontCache.canvasFont = -1;
  fontCache.canvasFontPixels = 0;
}

// The canvas font at a pixel size (the canvas face as last set).
int canvasFontAt(int pixels) {
  // The open canvas font is reused only at the same pixel size; any other size closes it and opens
  // the current canvas face again, so alternating sizes reopen it every time.
  if (fontCache.canvasFont >= 0 && fontCache.canvasFontPixels == pixels) return fontCache.canvasFont;
  kit::closeFont(fontCache.canvasFont);
  fontCache.canvasFont = kit::openFont(fontCache.canvasFace, pixels, fontCache.canvasBold != 0);
  fontCache.canvasFontPixels = pixels;
  return fontCache.canvasFont;
}

// The soft alpha plane: four passes of a 3 x 3 filter, spreading one pixel per pass. Only
// the part around the ink is filtered; the rest of both planes stays 0.
void blurPlanes(const uint8_t* grey, uint8_t* alpha, int w, int h, int x0, int y0, int x1, int y1) {
  // Cells under 3 x 3 get no blur, and their alpha plane stays as the caller cleared it. The
  // caller must zero alpha beforehand; renderInto does.
  if (w < 3 || h < 3) return;
  std::vector<uint8_t>& work = fontCache.work;
  if (work.size() < static_cast<size_t>(w) * h) work.resize(static_cast<size_t>(w) * h);
  std::memset(work.data(), 0, static_cast<size_t>(w) * h);
  const uint8_t* src = grey;
  uint8_t* dst = work.data();
  for (int pass = 0; pass < 4; ++pass) {
    // The weights are centre 2, edges 1 and corners 1/2, summing to 8. The first pass multiplies a
    // flat area by 2 (512 * 8 / 2048), so grey 128 becomes 255 after the cap. Later passes
    // multiply it by 1.5.
    const int f = pass == 0 ? 512 : 384;
    // The box grows by one pixel per pass but stays one pixel inside the cell, so the 3 x 3 reads
    // never leave the planes.
    x0 = std::max(1, x0 - 1), y0 = std::max(1, y0 - 1);
    x1 = std::min(w - 2, x1 + 1), y1 = std::min(h - 2, y1 + 1);
    for (int y = y0; y <= y1; ++y) {
      const uint8_t* up = src + static_cast<size_t>(y - 1) * w;
      const uint8_t* mid = up + w;
      const uint8_t* down = mid + w;
      uint8_t* out = dst + static_cast<size_t>(y) * w;
      for (int x = x0; x <= x1; ++x) {
        const int corners = up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1];
        const int edges = up[x] + down[x] + mid[x - 1] + mid[x + 1];
        const int v = (f * (corners / 2 + edges + 2 * mid[x])) >> 11;
        out[x] = static_cast<uint8_t>(std::min(255, v));
      }
    }
    // grey -> work -> alpha -> work -> alpha
    if (pass % 2 == 0) {
      src = work.data();
      dst = alpha;
    } else {
      src = alpha;
      dst = work.data();
    }
  }
}

// Coverage (0..64, or 0..255 from text output) into the grey plane at (dx, dy), clipped.
void placeCoverage(uint8_t* grey, int w, int h, const uint8_t* cov, int cw, int ch, int pitch, int dx, int dy,
                   int& x0, int& y0, int& x1, int& y1) {
  // The ink box in x0, y0, x1, y1 grows only over nonzero coverage that lands inside the plane.
  // Callers start it empty (x0 = w, x1 = -1).
  for (int r = 0; r < ch; ++r) {
    const int y = dy + r;
    if (y < 0 || y >= h) continue;
    for (int c = 0; c < cw; ++c) {
      const int x = dx + c;
      const uint8_t v = cov[static_cast<size_t>(r) * pitch + c];
      if (x < 0 || x >= w || v == 0) continue;
      // Coverage level c becomes c x 4, full coverage 255.
      grey[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::min(255, v * 4));
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
}

// Renders one code into the two planes of a w x h cell with the given font.
void renderInto(int font, int code, uint8_t* grey, uint8_t* alpha, int w, int h, int lowering) {
  // Both planes are cleared first, so a code the font cannot give leaves a blank, transparent
  // glyph.
  std::memset(grey, 0, static_cast<size_t>(w) * h);
  std::memset(alpha, 0, static_cast<size_t>(w) * h);
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  if (code == 0x819F && fontCache.heart != 0 && !fontCache.heartPicture.empty()) {
    // The heart picture, resampled to the glyph's box.
    kit::GlyphCoverage g;
    // The heart fills the font glyph's own box for this code, or, when the font has none, the cell
    // minus its margins.
    int bw = w - 12, bh = h - 20;
    if (kit::glyphCoverage(font, code, g) && g.width > 0 && g.height > 0) bw = g.width, bh = g.height;
    const int sw = fontCache.heartWidth, sh = fontCache.heartHeight;
    std::vector<uint8_t> cov(static_cast<size_t>(bw) * bh);
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) {
        // This is bilinear sampling in tenths of a source pixel. For sw = 20, bw = 16 and x = 3,
        // fx = 37, so sx = 3 weighs 3/10 and sx + 1 weighs 7/10. The four weights total 100.
        const int fx = x * 10 * sw / bw, fy = y * 10 * sh / bh;  // tenths of a source pixel
        const int sx = std::min(fx / 10, sw - 1), sy = std::min(fy / 10, sh - 1);
        const int sx1 = std::min(sx + 1, sw - 1), sy1 = std::min(sy + 1, sh - 1);
        const int ax = fx % 10, ay = fy % 10;
        auto at = [&](int px, int py) { return fontCache.heartPicture[static_cast<size_t>(py) * sw + px]; };
        const int v = (at(sx, sy) * (10 - ax) * (10 - ay) + at(sx1, sy) * ax * (10 - ay) +
                       at(sx, sy1) * (10 - ax) * ay + at(sx1, sy1) * ax * ay) / 100;
        // Brightness 0..255 is scaled to the 0..64 levels that placeCoverage multiplies by 4
        // again.
        cov[static_cast<size_t>(y) * bw + x] = static_cast<uint8_t>(v * 64 / 255);
      }
    placeCoverage(grey, w, h, cov.data(), bw, bh, bw, 0, 4, x0, y0, x1, y1);
  } else if (fontCache.primitive != 0) {
    // Drawn as text output: the canvas top goes 4 rows down in the cell.
    static uint8_t canvas[256 * 256];
    std::memset(canvas, 0, sizeof canvas);
    kit::drawGlyphCoverage(font, code, canvas, 256, 256, 256, 0, 0);
    placeCoverage(grey, w, h, canvas, std::min(w, 256), std::min(h, 256), 256, 0, 4, x0, y0, x1, y1);
  } else {
    kit::GlyphCoverage g;
    if (!kit::glyphCoverage(font, code, g) || g.levels.empty()) return;
    // The baseline comes from the font ascent minus the glyph's origin. A positive yAdjust raises
    // the glyph, and lowering drops it; 4 rows are the cell's top margin.
    const int y = kit::fontAscent(font) - g.originY - fontCache.yAdjust + 4 + lowering;
    placeCoverage(grey, w, h, g.levels.data(), g.width, g.height, g.width, g.originX, y, x0, y0, x1, y1);
  }
  // x1 stays -1 when no ink was placed, and then no blur runs.
  if (x1 >= 0) blurPlanes(grey, alpha, w, h, x0, y0, x1, y1);
}

// The chosen face, bold flag, size adjustment and vertical adjustment are written back through the
// core game settings store.
void writeFontRegistry() {
  core::writeGameString("FONT_NAME", fontCache.face);
  core::writeGameInt("FONT_BOLD", fontCache.bold);
  core::writeGameInt("FONT_ADJ", core::settings.fontAdj);
  core::writeGameInt("FONT_Y_ADJ", fontCache.yAdjust);
}

// A progress bar over the window while a slow build runs (never in headless runs, whose
// frames must stay exactly as scripted).
void showProgress(int done) {
  if (kit::headless()) return;
  const int w = kit::screenWidth(), h = kit::screenHeight();
  kit::resetDrawState();
  kit::clearDrawScreen();
  // The bar is two thirds of the screen wide, centred and 12 pixels high, filled in proportion to
  // done / kGlyphCount.
  const int bw = w * 2 / 3, x = (w - bw) / 2, y = h / 2 - 6;
  kit::drawBox(x - 2, y - 2, x + bw + 2, y + 14, 0xFFC0C0C0, false);
  kit::drawBox(x, y, x + bw * done / kGlyphCount, y + 12, 0xFFFFFFFF, true);
  kit::present();
  kit::processMessages();
}

// The heart that replaces the glyph of 0x819F: the game's picture "HEART_BMP", its
// brightness as coverage.
void loadHeartPicture() {
  fontCache.heartPicture.clear();
  fontCache.heartWidth = fontCache.heartHeight = 0;
  if (fontCache.heart == 0 || !resources::imageExists("HEART_BMP")) return;
  const int img = resources::loadImage("HEART_BMP");
  if (const kit::Surface* s = kit::surface(img)) {
    fontCache.heartWidth = s->width;
    fontCache.heartHeight = s->height;
    // The low byte of each pixel is kept as the heart's brightness.
    for (uint32_t p : s->pixels) fontCache.heartPicture.push_back(static_cast<uint8_t>(p & 0xFF));
  }
  // The image is deleted even when no surface came back for it.
  kit::deleteSurface(img);
}

}  // namespace

// Single bytes 32..223 take slots 0..191. Double-byte codes follow with 189 trail values per lead:
// 0x8140 gives 64 + 24381 - 24445 + 192 = 192. 0x9FFC gives 6050, and 0xE040 continues at 6051.
int glyphIndex(int code) {
  if (code >= 32 && code < 224) return code - 32;
  const int lead = code >> 8, trail = code & 0xFF;
  if (trail < 0x40 || trail > 0xFC) return -1;
  if (lead >= 0x81 && lead <= 0x9F) return trail + lead * 189 - 24445 + 192;
  if (lead >= 0xE0 && lead <= 0xEF) return trail + lead * 189 - 36541 + 192;
  return -1;
}

int readCode(const std::string& s, size_t pos, int& length) {
  const unsigned char b = static_cast<unsigned char>(s[pos]);
  // A lead byte followed by another byte forms a two-byte code, high byte first. A lead byte at
  // the end of the string is read alone. pos must be inside the string.
  if (kit::isLeadByte(b) && pos + 1 < s.size()) {
    length = 2;
    return b * 256 + static_cast<unsigned char>(s[pos + 1]);
  }
  length = 1;
  return b;
}

void setCanvasFace(const std::string& face, int bold) {
  // The canvas font is closed only when face or bold changes; canvasFontAt opens it again at the
  // next size asked for.
  if (face == fontCache.canvasFace && bold == fontCache.canvasBold) return;
  fontCache.canvasFace = face;
  fontCache.canvasBold = bold;
  kit::closeFont(fontCache.canvasFont);
  fontCache.canvasFont = -1;
  fontCache.canvasFontPixels = 0;
}

const uint8_t* glyphPlanes(int code) {
  const int i = glyphIndex(code);
  // Returns null for codes without a slot, and for every code while the store is too short, as it
  // is before a read or a build.
  if (i < 0 || fontCache.glyphs.size() < static_cast<size_t>(i + 1) * glyphBytes()) return nullptr;
  return fontCache.glyphs.data() + static_cast<size_t>(i) * glyphBytes();
}

void renderGlyph(int code, int size) {
  if (size > 0) {
    // The sized cell is size + 12 by size + 20, two rows shorter than the cache cell. Every sized
    // render overwrites the one shared buffer.
    const int w = size + 12, h = size + 20;
    fontCache.sizedWidth = w, fontCache.sizedHeight = h;
    fontCache.sized.assign(static_cast<size_t>(w) * h * 2, 0);
    // For the lowered face, size 30 lowers the glyph by 8 rows here; cached glyphs are lowered by
    // fontSize / 3.
    const int lowering = isMeiryo(fontCache.canvasFace) ? size / 3 - 2 : 0;
    renderInto(canvasFontAt(size), code, fontCache.sized.data(), fontCache.sized.data() + static_cast<size_t>(w) * h,
               w, h, lowering);
    return;
  }
  const int i = glyphIndex(code);
  if (i < 0 || fontCache.glyphs.size() < static_cast<size_t>(i + 1) * glyphBytes()) return;
  // Cached glyphs are rendered in place into their slot of the store.
  uint8_t* grey = fontCache.glyphs.data() + static_cast<size_t>(i) * glyphBytes();
  const int w = fontCache.cellWidth, h = fontCache.cellHeight;
  const int lowering = isMeiryo(fontCache.face) ? fontCache.fontSize / 3 : 0;
  renderInto(fontCache.messageFont, code, grey, grey + static_cast<size_t>(w) * h, w, h, lowering);
}

void buildFontCache() {
  writeFontRegistry();
  fontCache.glyphs.assign(glyphBytes() * kGlyphCount, 0);
  // fontSize is scaled against a 96 ppi screen: at 120 ppi, size 24 becomes 24 * 96 / 120 = 19
  // points before fontPixelSize turns it back into pixels.
  const int points = fontCache.fontSize * 96 / kit::screenPixelsPerInch();
  const int pixels = kit::fontPixelSize(points, kit::screenPixelsPerInch());
  kit::closeFont(fontCache.messageFont);
  fontCache.messageFont = kit::openFont(fontCache.face, pixels, fontCache.bold != 0);
  // The canvas face follows the message face, so sized text uses the same face.
  setCanvasFace(fontCache.face, fontCache.bold);
  const auto start = std::chrono::steady_clock::now();
  int done = 0;
  forEachRenderedCode([&](int code) {
    renderGlyph(code, 0);
    // Elapsed time is checked only every 512 glyphs, and the bar appears only after 300 ms, so a
    // quick build draws nothing.
    if (++done % 512 == 0 &&
        std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300)) {
      fontCache.buildProgress = done;
      showProgress(done);
    }
  });
  // -1 means no build is running.
  fontCache.buildProgress = -1;
  // The file is written only when a cache directory was given.
  if (!fontCache.cacheDir.empty()) writeFontsetFile(fontCache.cacheDir + "/" + kFontsetName);
}

std::string readFontsetFile(const std::string& path) {
  // The file is mapped, not read: it is tens of megabytes, a start that reads it is a start
  // the player waits for, and a story touches a few hundred of its glyphs.
  kit::MappedFile file;
  if (!file.open(path)) return "missing";
  if (file.size() < kFontsetHeader) return "too short for its header";
  const uint8_t* head = file.data();
  // Byte 0 and byte 1 hold the cell size, and the face name field starts at byte 2. The length
  // must equal the header plus every glyph exactly.
  if (head[0] != fontCache.cellWidth || head[1] != fontCache.cellHeight) return "made for another size";
  char face[kFaceFieldSize + 1] = {};
  std::memcpy(face, head + 2, kFaceFieldSize);
  std::string want = fontCache.face.substr(0, kFaceFieldSize);
  if (std::strncmp(face, want.c_str(), kFaceFieldSize) != 0) return "made for another face";
  const size_t expect = kFontsetHeader + glyphBytes() * kGlyphCount;
  if (file.size() != expect) return "damaged (its length is wrong)";
  // The store takes over the mapping, with glyphs starting after the header. An empty reason means
  // success, and any other reason makes prepareFontCache rebuild.
  fontCache.glyphs.adopt(std::move(file), kFontsetHeader);
  return "";
}

bool writeFontsetFile(const std::string& path) {
  std::vector<uint8_t> out(kFontsetHeader, 0);
  // The header stays zero apart from the two size bytes and the face name, which leaves a zero
  // byte at the end of the face field.
  out[0] = static_cast<uint8_t>(fontCache.cellWidth);
  out[1] = static_cast<uint8_t>(fontCache.cellHeight);
  std::memcpy(out.data() + 2, fontCache.face.data(), std::min<size_t>(fontCache.face.size(), kFaceFieldSize - 1));
  out.insert(out.end(), fontCache.glyphs.data(), fontCache.glyphs.data() + fontCache.glyphs.size());
  if (kit::writeFile(path, out.data(), out.size())) return true;
  // A file that cannot be written whole must not be found at the next start.
  std::remove(path.c_str());
  return false;
}

bool prepareFontCache(const std::string& dir) {
  const auto& p = core::process;
  const auto& s = core::settings;
  fontCache.cacheDir = dir;
  fontCache.face = p.fontFace;
  // The size is clamped to 4..64, and the cell is size + 12 by size + 22, so a requested 100 gives
  // a 76 x 86 cell. Both sides fit the header's single bytes.
  fontCache.fontSize = std::clamp(p.fontSize, kMinFontSize, kMaxFontSize);
  fontCache.bold = s.fontBold;
  fontCache.yAdjust = s.fontYAdj;
  fontCache.primitive = s.fontPrimitive;
  fontCache.heart = core::configByte(612);
  loadHeartPicture();
  fontCache.cellWidth = fontCache.fontSize + 12;
  fontCache.cellHeight = fontCache.fontSize + 22;
  // The cell size is published on process for other code to size against.
  core::process.glyphCellWidth = fontCache.cellWidth;
  core::process.glyphCellHeight = fontCache.cellHeight;
  // The message face is opened only to build the cache: a valid glyph file needs no font.
  kit::closeFont(fontCache.messageFont);
  fontCache.messageFont = -1;
  bool rebuilt = false;
  // Any failure reason triggers a full build. Otherwise only the canvas face is set, which
  // buildFontCache would also have done.
  if (!readFontsetFile(dir + "/" + kFontsetName).empty()) {
    buildFontCache();
    rebuilt = true;
  } else {
    setCanvasFace(fontCache.face, fontCache.bold);
  }
  // Hiragana pictures are dropped in both branches because the store may now hold different
  // glyphs.
  prepareHiragana(0);
  return rebuilt;
}

// Builds a picture with grey in all three colour channels and the alpha plane in the top byte.
// Returns -1 when the code has no glyph or no surface was made.
int glyphImage(int code) {
  const uint8_t* g = glyphPlanes(code);
  if (!g) return -1;
  const int w = fontCache.cellWidth, h = fontCache.cellHeight;
  const int img = kit::createImage(w, h);
  kit::Surface* s = kit::surface(img);
  if (!s) return -1;
  const uint8_t* alpha = g + static_cast<size_t>(w) * h;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    const uint32_t v = g[i];
    s->pixels[i] = (static_cast<uint32_t>(alpha[i]) << 24) | (v << 16) | (v << 8) | v;
  }
  return img;
}

void prepareHiragana(int mode) {
  (void)mode;
  // Our drawables are the pixel images themselves, so every mode comes to the same: the
  // 83 pictures are dropped and each is made again from the cache when first drawn.
  for (int i = 0; i < kHiraganaCount; ++i) {
    kit::deleteSurface(fontCache.hiraganaImage[i]);
    fontCache.hiraganaImage[i] = -1;
  }
}

// Each picture is made from glyph kHiraganaFirst + index on first use and kept until
// prepareHiragana drops it.
int hiraganaPicture(int index) {
  if (index < 0 || index >= kHiraganaCount) return -1;
  int& picture = fontCache.hiraganaImage[index];
  if (picture < 0) picture = glyphImage(kHiraganaFirst + index);
  return picture;
}

void releaseFontCache() {
  // The pictures made from the store and the fonts are freed before the store itself is replaced
  // with an empty one.
  prepareHiragana(0);  // drops the hiragana pictures
  closeFonts();
  fontCache.glyphs = GlyphStore{};
  fontCache.canvasFace.clear();
}

namespace {

// Planes of w x h OR-ed into a picture at (x, y), clipped on every side.
void planesIntoPicture(const uint8_t* grey, int w, int h, uint32_t colour, int x, int y, int picture) {
  kit::Surface* s = kit::surface(picture);
  if (!s || !grey) return;
  const uint8_t* alpha = grey + static_cast<size_t>(w) * h;
  const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  for (int row = 0; row < h; ++row) {
    const int yy = y + row;
    if (yy < 0 || yy >= s->height) continue;
    uint32_t* dst = s->row(yy);
    for (int c = 0; c < w; ++c) {
      const int xx = x + c;
      if (xx < 0 || xx >= s->width) continue;
      const uint32_t v = grey[static_cast<size_t>(row) * w + c];
      const uint32_t a = alpha[static_cast<size_t>(row) * w + c];
      // Channels are masked bitwise, not multiplied: grey 0xC0 with channel 0x80 gives 0x80, and
      // grey 0x40 gives 0. The bits are OR-ed onto the existing pixel, so this suits a cleared
      // picture.
      dst[xx] |= (a << 24) | ((v & r) << 16) | ((v & g) << 8) | (v & b);
    }
  }
}

}  // namespace

void glyphIntoPicture(int code, uint32_t colour, int x, int y, int picture) {
  planesIntoPicture(glyphPlanes(code), fontCache.cellWidth, fontCache.cellHeight, colour, x, y, picture);
}

void sizedGlyphIntoPicture(int code, uint32_t colour, int x, int y, int picture, int size) {
  // Sizes are limited to 1..240 so that the sized cell plus its margins stays within the 256
  // canvas.
  if (size <= 0 || size > 240) return;
  renderGlyph(code, size);
  planesIntoPicture(fontCache.sized.data(), fontCache.sizedWidth, fontCache.sizedHeight, colour, x, y, picture);
}

namespace {

void textWalk(const std::string& text, int x, int y, int picture, int advance, uint32_t colour, int size) {
  int width = 0, height = 0;
  if (!kit::surfaceSize(picture, width, height)) return;
  int units = 0;
  for (size_t i = 0; i < text.size();) {
    int len = 1;
    const int code = readCode(text, i, len);
    i += static_cast<size_t>(len);
    // Positions count half-width units: one per single byte and two per double-byte code. With
    // advance 24, a double-byte code after three single bytes starts 36 pixels in.
    const int u = code > 0xFF ? 2 : 1;
    const int px = x + units * advance / 2;
    // The walk stops at the first glyph that would cross the right edge, so later short glyphs are
    // not drawn either.
    if (x + (units + u) * advance / 2 > width) break;
    units += u;
    if (size > 0) {
      // A full-width space is skipped only in sized mode; the cached path draws its glyph.
      if (code == 0x8140) continue;  // a full-width space only advances
      sizedGlyphIntoPicture(code, colour, px, y, picture, size);
    } else {
      glyphIntoPicture(code, colour, px, y, picture);
    }
  }
}

int hexDigit(char c) {
  // Any non-hex character counts as 0.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

void textIntoPicture(const std::string& text, int x, int y, int picture, int advance, uint32_t colour) {
  textWalk(text, x, y, picture, advance, colour, 0);
}

void sizedTextIntoPicture(const std::string& text, int x, int y, int picture, int advance, uint32_t colour,
                          int size) {
  textWalk(text, x, y, picture, advance, colour | 0xFF000000u, size);
}

// Three hex digits, each multiplied by 16 into a byte, with missing digits counting as 0: "F80"
// gives 0xF08000. The alpha byte is 0.
uint32_t colourFromCode(const std::string& rgb) {
  uint32_t c = 0;
  for (int i = 0; i < 3; ++i) {
    const int d = i < static_cast<int>(rgb.size()) ? hexDigit(rgb[static_cast<size_t>(i)]) : 0;
    c = (c << 8) | static_cast<uint32_t>(d * 16);
  }
  return c;
}

void centredTextIntoPicture(const std::string& text, int y, int advance, int picture, uint32_t colour) {
  int width = 0, height = 0;
  if (!kit::surfaceSize(picture, width, height)) return;
  // The visible length: bytes outside bracket codes.
  int visible = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') {
      size_t close = text.find(']', i);
      if (close != std::string::npos) {
        i = close;
        continue;
      }
    }
    ++visible;
  }
  const int textWidth = visible * advance / 2;
  // Text wider than the picture is not drawn at all.
  if (textWidth > width) return;
  int x = (width - textWidth) / 2;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '[') {
      size_t close = text.find(']', i);
      if (close != std::string::npos) {
        std::string code = text.substr(i + 1, close - i - 1);
        // Only "[C rgb]" or "[c rgb]" changes the colour; any other bracket code is dropped
        // silently.
        if (code.size() >= 2 && (code[0] == 'C' || code[0] == 'c') && code[1] == ' ')
          colour = colourFromCode(code.substr(2));
        i = close + 1;
        continue;
      }
    }
    // The loop stops when a full advance no longer fits, even when the next code is a single byte.
    if (x + advance > width) break;
    int len = 1;
    const int code = readCode(text, i, len);
    i += static_cast<size_t>(len);
    glyphIntoPicture(code, colour, x, y, picture);
    x += len * advance / 2;
  }
}

}  // namespace velt::text
