// The message glyph cache, its file, text into pictures, and the system text font.
#include <algorithm>
#include <fstream>

#include "text/text_fixture.h"

namespace velt::test {
namespace {

using text::fontCache;

class Glyphs : public TextTest {};

TEST(GlyphIndex, CodesMapToTheCacheIndex) {
  struct Case {
    int code, index;
  } cases[] = {{32, 0}, {'A', 33}, {223, 191}, {0x8140, 192}, {0x9FFC, 6050}, {0xE040, 6051},
               {0xEFFC, 9074}, {224, -1}, {0x813F, -1}, {0x81FD, -1}, {0xA040, -1}, {0xF040, -1}, {31, -1}};
  for (const auto& c : cases) EXPECT_EQ(text::glyphIndex(c.code), c.index) << std::hex << c.code;
  int count = 0, last = -1;
  bool ordered = true;
  text::forEachRenderedCode([&](int code) {
    ++count;
    ordered = ordered && text::glyphIndex(code) > last;
    last = text::glyphIndex(code);
  });
  EXPECT_TRUE(ordered);
  EXPECT_LT(last, text::kGlyphCount);
  EXPECT_EQ(count, 95 + 63 + (31 + 16) * 188);
}

TEST_F(Glyphs, GlyphsHaveAGreyAndASofterWiderAlphaPlane) {
  const int w = fontCache.cellWidth, h = fontCache.cellHeight;
  EXPECT_EQ(w, kTestFontSize + 12);
  EXPECT_EQ(h, kTestFontSize + 22);
  const uint8_t* g = text::glyphPlanes(0x8ABF);  // 漢
  ASSERT_NE(g, nullptr);
  const uint8_t* a = g + w * h;
  int grey = 0, alpha = 0, outline = 0;
  for (int i = 0; i < w * h; ++i) {
    grey += g[i] != 0;
    alpha += a[i] != 0;
    outline += a[i] != 0 && g[i] == 0;
  }
  EXPECT_GT(grey, 20);
  EXPECT_GT(alpha, grey);  // the alpha plane reaches past the ink: the dark outline
  EXPECT_GT(outline, 0);
  EXPECT_EQ(*std::max_element(g, g + w * h), 255);
  // Border rows and columns of the alpha plane are never written.
  for (int x = 0; x < w; ++x) EXPECT_EQ(a[x] | a[(h - 1) * w + x], 0);
  // The full-width space is empty.
  const uint8_t* space = text::glyphPlanes(0x8140);
  EXPECT_EQ(std::count(space, space + 2 * w * h, 0), 2 * w * h);
  EXPECT_EQ(text::glyphPlanes(0xF040), nullptr);
}

TEST_F(Glyphs, TheCacheFileIsCheckedRebuiltAndRewritten) {
  ScratchDir dir("fontset");
  core::process.fontSize = 6;  // small cells keep the rebuilds quick
  const std::string file = dir.file("_FONTSET.VLT");
  // Missing: built and written with its header.
  EXPECT_TRUE(text::prepareFontCache(dir.path()));
  const size_t size = 128 + static_cast<size_t>(text::kGlyphCount) * 2 * fontCache.cellWidth * fontCache.cellHeight;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kit::readFile(file, bytes));
  ASSERT_EQ(bytes.size(), size);
  EXPECT_EQ(bytes[0], fontCache.cellWidth);
  EXPECT_EQ(bytes[1], fontCache.cellHeight);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[2])), kTestFont);
  EXPECT_EQ(bytes[127], 0);
  const std::vector<uint8_t> glyphs = fontCache.glyphs.copy();
  // Present and fitting: read, not rebuilt.
  EXPECT_TRUE(text::readFontsetFile(file).empty());
  EXPECT_FALSE(text::prepareFontCache(dir.path()));
  EXPECT_EQ(fontCache.glyphs.copy(), glyphs);
  // Truncated: rebuilt, never read past its end.
  bytes.resize(size - 1000);
  ASSERT_TRUE(kit::writeFile(file, bytes.data(), bytes.size()));
  EXPECT_NE(text::readFontsetFile(file), "");
  EXPECT_TRUE(text::prepareFontCache(dir.path()));
  ASSERT_TRUE(kit::readFile(file, bytes));
  EXPECT_EQ(bytes.size(), size);
  // Shorter than its header, or for another size: rebuilt.
  ASSERT_TRUE(kit::writeFile(file, "x", 1));
  EXPECT_EQ(text::readFontsetFile(file), "too short for its header");
  EXPECT_TRUE(text::prepareFontCache(dir.path()));
  core::process.fontSize = 8;
  EXPECT_TRUE(text::prepareFontCache(dir.path()));
  ASSERT_TRUE(kit::readFile(file, bytes));
  EXPECT_EQ(bytes[0], 8 + 12);
  // Another face: rewritten with the new face in its header.
  core::process.fontFace = sj(u8"ＭＳ 明朝");
  EXPECT_TRUE(text::prepareFontCache(dir.path()));
  ASSERT_TRUE(kit::readFile(file, bytes));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[2])), sj(u8"ＭＳ 明朝"));
  // No temporary file is left beside it.
  EXPECT_TRUE(kit::findFileNoCase(dir.path(), "_FONTSET.VLT.tmp").empty());
  // Back to the fixture's cache for the other tests.
  core::process.fontFace = kTestFont;
  core::process.fontSize = kTestFontSize;
  prepareSharedCache();
}

TEST_F(Glyphs, GlyphsGoIntoPicturesByMaskAndAlpha) {
  const int pic = kit::createImage(100, 40);
  text::glyphIntoPicture(0x8ABF, 0xFF0000, 0, 0, pic);
  const kit::Surface* s = kit::surface(pic);
  int red = 0, other = 0;
  for (uint32_t p : s->pixels) {
    if ((p & 0x00FFFF) != 0) ++other;
    if (p & 0xFF0000) ++red;
  }
  EXPECT_GT(red, 20);
  EXPECT_EQ(other, 0);
  // Off the picture on every side: nothing breaks.
  text::glyphIntoPicture(0x8ABF, 0xFFFFFF, -20, -20, pic);
  text::glyphIntoPicture(0x8ABF, 0xFFFFFF, 90, 30, pic);
  kit::deleteSurface(pic);
}

TEST_F(Glyphs, TextIntoPictureStopsAtThePicturesWidth) {
  auto inkRight = [](int pic) {
    const kit::Surface* s = kit::surface(pic);
    int right = -1;
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x)
        if (s->row(y)[x] & 0xFF000000u) right = std::max(right, x);
    return right;
  };
  const int pic = kit::createImage(60, 40);
  text::textIntoPicture(sj(u8"あいうえお"), 0, 0, pic, 20, 0xFFFFFF);
  // Three characters of 20 fit in 60; the fourth would not.
  EXPECT_LT(inkRight(pic), 60);
  EXPECT_GT(inkRight(pic), 40);
  kit::deleteSurface(pic);

  // Centred with a colour code: the codes take no room.
  const int wide = kit::createImage(200, 40);
  text::centredTextIntoPicture(sj(u8"[C F00]あ[X]い"), 0, 20, wide, 0xFFFFFF);
  const kit::Surface* s = kit::surface(wide);
  int left = 999;
  bool allRed = true;
  for (int y = 0; y < s->height; ++y)
    for (int x = 0; x < s->width; ++x) {
      const uint32_t p = s->row(y)[x];
      if (p & 0xFF000000u) left = std::min(left, x);
      if (p & 0x00FFFF) allRed = false;
    }
  EXPECT_TRUE(allRed);
  EXPECT_GE(left, 80);  // 4 visible bytes x 10 = 40 wide, from x = 80
  EXPECT_LT(left, 90);
  // Wider than the picture: nothing is drawn.
  const int narrow = kit::createImage(20, 40);
  text::centredTextIntoPicture(sj(u8"あいう"), 0, 20, narrow, 0xFFFFFF);
  EXPECT_EQ(inkRight(narrow), -1);
  kit::deleteSurface(wide);
  kit::deleteSurface(narrow);
}

class SystemFont : public TextTest {
 protected:
  static void SetUpTestSuite() {
    TextTest::SetUpTestSuite();
    text::buildSystemFont();
  }
};

TEST_F(SystemFont, TheTableHoldsEveryCodeIn16By16Cells) {
  auto ink = [](int code) {
    const uint8_t* c = text::systemGlyphCell(code);
    return 256 - std::count(c, c + 256, 0);
  };
  EXPECT_GT(ink('A'), 5);
  EXPECT_GT(ink(0x8ABF), 20);
  EXPECT_EQ(ink(' '), 0);
  EXPECT_EQ(ink(0x8140), 0);
  EXPECT_EQ(text::systemFont.table.size(), static_cast<size_t>(text::kGlyphCount) * 256);
}

TEST_F(SystemFont, TextIsMaskedAndLimitedByWidth) {
  // A cell of known bytes, so the masking is exact.
  uint8_t* cell = text::systemGlyphCell('A');
  std::vector<uint8_t> saved(cell, cell + 256);
  std::fill(cell, cell + 256, 0);
  cell[0] = 0x80;
  cell[1] = 0x40;
  const int pic = kit::createImage(300, 20);
  kit::Surface* s = kit::surface(pic);
  std::fill(s->pixels.begin(), s->pixels.end(), 0x12345678u);
  text::drawSystemText("A", 0, 0, pic, 0xFFFFFFFF, 100);
  EXPECT_EQ(s->row(0)[0], 0x80808080u);  // white: the cell byte in all four bytes
  EXPECT_EQ(s->row(0)[2], 0x12345678u);  // where the cell is 0 the pixel keeps its value
  text::drawSystemText("A", 20, 0, pic, 0xFF808080u, 100);
  EXPECT_EQ(s->row(0)[20], 0x80808080u);
  EXPECT_EQ(s->row(0)[21], 0x40000000u);  // grey masks, it does not multiply: black with alpha

  // Width 100: 100 / 8 - 2 = 10 bytes; each 'A' advances 8 pixels.
  std::fill(s->pixels.begin(), s->pixels.end(), 0u);
  text::drawSystemText(std::string(20, 'A'), 0, 0, pic, 0xFFFFFFFF, 100);
  EXPECT_EQ(s->row(0)[9 * 8], 0x80808080u);
  EXPECT_EQ(s->row(0)[10 * 8], 0u);
  // Below 24 nothing is drawn.
  std::fill(s->pixels.begin(), s->pixels.end(), 0u);
  text::drawSystemText("AAAA", 0, 0, pic, 0xFFFFFFFF, 23);
  EXPECT_EQ(s->row(0)[0], 0u);
  // A full-width space advances 16 pixels, a code of 224 and up 8 without drawing.
  text::drawSystemText(sj(u8"　") + "A" + "\xFD" + "A", 0, 0, pic, 0xFFFFFFFF, 300);
  EXPECT_EQ(s->row(0)[16], 0x80808080u);
  EXPECT_EQ(s->row(0)[24], 0u);
  EXPECT_EQ(s->row(0)[32], 0x80808080u);
  // Negative positions are cut off on the left and top.
  std::fill(s->pixels.begin(), s->pixels.end(), 0u);
  text::drawSystemGlyph('A', 0xFFFFFFFF, -1, 0, pic);
  text::drawSystemGlyph('A', 0xFFFFFFFF, 0, -5, pic);
  EXPECT_EQ(s->row(0)[0], 0x40404040u);
  std::copy(saved.begin(), saved.end(), cell);
  kit::deleteSurface(pic);
}

TEST_F(SystemFont, CanvasTextAdvancesTwoThirdsOfTheSize) {
  const int pic = kit::createImage(300, 60);
  text::drawCanvasText("||||", 0, 0, 24, pic, 0xFFFFFFFF);
  const kit::Surface* s = kit::surface(pic);
  std::vector<int> starts;
  for (int x = 0, inside = 0; x < s->width; ++x) {
    bool ink = false;
    for (int y = 0; y < s->height; ++y) ink = ink || s->row(y)[x] != 0;
    if (ink && !inside) starts.push_back(x);
    inside = ink;
  }
  ASSERT_EQ(starts.size(), 4u);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 16);
  text::drawCanvasText("||", -300, -300, 24, pic, 0xFFFFFFFF);
  kit::deleteSurface(pic);
}

}  // namespace
}  // namespace velt::test
