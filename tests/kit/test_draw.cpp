// Exact pixel results of the kit's software drawing and of PNG in and out.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "kit/kit.h"
#include "kit/kit_local.h"
#include "support/test_support.h"

namespace velt::kit::detail {
uint32_t blendDivide(uint32_t n);
uint32_t divide255(uint32_t x);
uint32_t roundDivide255(uint32_t x);
uint32_t blendDivideFloat(uint32_t n);
void setScalarDrawing(bool on);
}

namespace velt::kit {
namespace {

constexpr uint32_t A = 0xFF102030, B = 0xFF405060, C = 0xFF708090, D = 0xFFA0B0C0, E = 0xFFD0E0F0,
                   F = 0xFF0A0B0C;
constexpr uint32_t kBlack = 0xFF000000;

// One colour channel of the blend, written straight from the formula.
uint32_t refChannel(uint32_t s, uint32_t d, uint32_t w) { return (s * w + d * (65025 - w) + 32512) / 65025; }

uint32_t refBlend(uint32_t s, uint32_t d, uint32_t w) {
  uint32_t out = d & 0xFF000000;
  for (int sh = 0; sh < 24; sh += 8) out |= refChannel((s >> sh) & 255, (d >> sh) & 255, w) << sh;
  return out;
}

class Draw : public ::testing::Test {
 protected:
  void SetUp() override { screen(6, 5); }
  void TearDown() override { deleteAllSurfaces(); }

  static void screen(int w, int h) {
    deleteAllSurfaces();
    setGraphMode(w, h);
  }
  // A pixel image with the given rows of pixels.
  static int picture(const std::vector<std::vector<uint32_t>>& rows) {
    int h = createImage(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    Surface* s = surface(h);
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < rows[y].size(); ++x) s->row(static_cast<int>(y))[x] = rows[y][x];
    return h;
  }
  static int filled(int w, int h, const std::function<uint32_t(int, int)>& f) {
    int handle = createImage(w, h);
    Surface* s = surface(handle);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s->row(y)[x] = f(x, y);
    return handle;
  }
  static uint32_t at(int x, int y, int handle = kBackBuffer) { return surface(handle)->row(y)[x]; }
  // The back buffer's pixels, read without counting as a change of it.
  static PixelVector screenPixels(int w, int h) {
    const int shot = makeScreen(w, h, true);
    getDrawScreenGraph(0, 0, w, h, shot);
    PixelVector px = surface(shot)->pixels;
    deleteSurface(shot);
    return px;
  }
  static std::vector<uint32_t> rowOf(int y, int handle = kBackBuffer) {
    const Surface* s = surface(handle);
    return std::vector<uint32_t>(s->row(y), s->row(y) + s->width);
  }
  static void fillScreen(uint32_t v) {
    auto& p = surface(kBackBuffer)->pixels;
    std::fill(p.begin(), p.end(), v);
  }
};

// The blend's division by 65025 is a multiply-free rewrite; it must be exact for every
// numerator the blend can make (the largest is 255 * 65025 + 32512).
// The rectangle a window sends to the display when a frame differs from the one shown.
TEST(ChangedRect, BoundsEveryChangedPixel) {
  constexpr int w = 7, h = 5;
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> changed;  // (x, y)
    ChangedRect want;
  };
  const Case cases[] = {
      {"the first pixel", {{0, 0}}, {0, 0, 1, 1}},
      {"the last pixel", {{6, 4}}, {6, 4, 1, 1}},
      {"the left edge found on a later row", {{5, 1}, {1, 3}}, {1, 1, 5, 3}},
      {"the right edge found on an earlier row", {{6, 1}, {2, 2}, {3, 3}}, {2, 1, 5, 3}},
      {"a change inside the bounds of the others", {{1, 0}, {3, 2}, {5, 4}}, {1, 0, 5, 5}},
      {"every corner", {{0, 0}, {6, 0}, {0, 4}, {6, 4}}, {0, 0, 7, 5}},
  };
  std::vector<uint32_t> before(w * h, A);
  ChangedRect r;
  EXPECT_FALSE(changedRect(before.data(), before.data(), w, h, r)) << "the same picture";
  for (const Case& c : cases) {
    std::vector<uint32_t> after = before;
    for (auto [x, y] : c.changed) after[y * w + x] = B;
    ASSERT_TRUE(changedRect(before.data(), after.data(), w, h, r)) << c.what;
    EXPECT_EQ(r.x, c.want.x) << c.what;
    EXPECT_EQ(r.y, c.want.y) << c.what;
    EXPECT_EQ(r.w, c.want.w) << c.what;
    EXPECT_EQ(r.h, c.want.h) << c.what;
  }
}

TEST(BlendDivide, ExactForEveryNumerator) {
  for (uint32_t n = 0; n <= 255 * 65025 + 32512; ++n) {
    if (detail::blendDivide(n) != n / 65025) FAIL() << "n = " << n;
    if (detail::blendDivideFloat(n) != n / 65025) FAIL() << "float, n = " << n;
  }
  // Brightness: floor(c * bright / 255); weights that are multiples of 255 blend through
  // floor((X + 127) / 255); both for X up to 255 * 255.
  for (uint32_t x = 0; x <= 65025; ++x) {
    if (detail::divide255(x) != x / 255) FAIL() << "x = " << x;
    if (detail::roundDivide255(x) != (x + 127) / 255) FAIL() << "x = " << x;
  }
}

TEST_F(Draw, BlendFormulaAtTheEndsAndMiddle) {
  struct Case {
    const char* name;
    int mode, param;
    bool trans;
    uint32_t src, dst, want;
  };
  const Case cases[] = {
      {"alpha 255 copies colour, keeps dst alpha", kBlendAlpha, 255, false, 0x11223344, 0x80AABBCC, 0x80223344},
      {"param 0 leaves dst", kBlendAlpha, 0, false, 0xFF223344, 0x80AABBCC, 0x80AABBCC},
      {"source alpha 0 leaves dst", kBlendAlpha, 255, true, 0x00223344, 0x80AABBCC, 0x80AABBCC},
      {"source alpha 255 copies", kBlendAlpha, 255, true, 0xFF223344, 0x80AABBCC, 0x80223344},
      {"param above 255 clamps", kBlendAlpha, 256, true, 0xFF223344, 0x80AABBCC, 0x80223344},
      {"middle weight", kBlendAlpha, 128, false, 0x00FFC800, 0xFF006400, 0xFF809600},
      {"none copies alpha", kBlendNone, 10, false, 0x11223344, 0x80AABBCC, 0x11223344},
      {"none with trans blends by alpha", kBlendNone, 10, true, 0x00223344, 0x80AABBCC, 0x80AABBCC},
  };
  for (const Case& c : cases) {
    int pic = picture({{c.src}});
    surface(kBackBuffer)->row(0)[0] = c.dst;
    setBlendMode(c.mode, c.param);
    EXPECT_EQ(drawGraph(0, 0, pic, c.trans), 0);
    EXPECT_EQ(at(0, 0), c.want) << c.name;
    deleteSurface(pic);
  }
}

// Every alpha, over rows long enough to take the block paths (all clear, all opaque, mixed)
// and the tail, at several parameters, against the formula.
TEST_F(Draw, AlphaDrawMatchesFormulaForEveryAlpha) {
  screen(300, 2);
  auto alphaAt = [](int x) -> uint32_t {
    if (x < 16) return 0;
    if (x < 32) return 255;
    return static_cast<uint32_t>((x - 32) & 255);
  };
  int pic = filled(300, 2, [&](int x, int y) {
    return alphaAt(x) << 24 | static_cast<uint32_t>((x * 37 + y * 11) & 255) << 16 |
           static_cast<uint32_t>((x * 91) & 255) << 8 | static_cast<uint32_t>((x * 13 + 200) & 255);
  });
  auto dstAt = [](int x, int y) { return 0x7F000000u | static_cast<uint32_t>(x * 7919 + y * 104729) % 0x1000000u; };
  for (int param : {255, 128, 1, 77}) {
    for (bool trans : {true, false}) {
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 300; ++x) surface(kBackBuffer)->row(y)[x] = dstAt(x, y);
      setBlendMode(kBlendAlpha, param);
      drawGraph(0, 0, pic, trans);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 300; ++x) {
          uint32_t w = (trans ? alphaAt(x) : 255) * static_cast<uint32_t>(param);
          ASSERT_EQ(at(x, y), refBlend(at(x, y, pic), dstAt(x, y), w))
              << "x " << x << " y " << y << " param " << param << " trans " << trans;
        }
    }
  }
}

// Every channel value at every brightness: c * bright / 255, rounded down; each channel on
// its own setting, alpha untouched.
TEST_F(Draw, BrightnessScalesEachChannel) {
  screen(256, 1);
  int pic = filled(256, 1, [](int x, int) { return 0x80000000u | static_cast<uint32_t>(x) * 0x010101u; });
  setBlendMode(kBlendNone, 255);
  for (int b = 0; b < 256; ++b) {
    setBright(b, 255, 0);
    drawGraph(0, 0, pic, false);
    for (uint32_t c = 0; c < 256; ++c)
      ASSERT_EQ(at(static_cast<int>(c), 0), 0x80000000u | (c * b / 255) << 16 | c << 8) << "b " << b << " c " << c;
  }
  resetDrawState();
  setBright(128, 128, 128);
  fillScreen(kBlack);
  int grey = picture({{0x00FFFFFF, 0xFFFFFFFF}});
  drawGraph(0, 0, grey, true);  // brightness before the blend; transparency from the original alpha
  EXPECT_EQ(at(0, 0), kBlack);
  EXPECT_EQ(at(1, 0), 0xFF808080u);
}

// Placements against a plain per-pixel reference: off the edges, off screen, inside a draw area.
TEST_F(Draw, DrawGraphClipsToScreenAndArea) {
  int pic = picture({{A, B, C}, {D, E, F}, {C, A, E}});
  struct Case {
    int x, y;
    int ax1, ay1, ax2, ay2;  // draw area; ax2 < 0: whole screen
  } cases[] = {
      {1, 1, 0, 0, -1, 0},  {-1, -2, 0, 0, -1, 0}, {4, 3, 0, 0, -1, 0},     {-3, 0, 0, 0, -1, 0},
      {9, 9, 0, 0, -1, 0},  {0, 0, 1, 1, 3, 2},    {-1, -1, -5, -5, 99, 99}, {2, 1, 3, 3, 2, 2},
  };
  for (const auto& c : cases) {
    fillScreen(kBlack);
    resetDrawArea();
    if (c.ax2 >= 0) setDrawArea(c.ax1, c.ay1, c.ax2, c.ay2);
    EXPECT_EQ(drawGraph(c.x, c.y, pic, false), 0);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        int sx = x - c.x, sy = y - c.y;
        bool inArea = c.ax2 < 0 || (x >= c.ax1 && x < c.ax2 && y >= c.ay1 && y < c.ay2);
        uint32_t want = (inArea && sx >= 0 && sx < 3 && sy >= 0 && sy < 3) ? at(sx, sy, pic) : kBlack;
        ASSERT_EQ(at(x, y), want) << "case at " << c.x << "," << c.y << " pixel " << x << "," << y;
      }
  }
}

TEST_F(Draw, InvalidHandlesAndSizes) {
  int pic = picture({{A, B}, {C, D}});
  int mask = makeMask(2, 2);
  EXPECT_EQ(drawGraph(0, 0, 99, false), -1);
  EXPECT_EQ(drawGraph(0, 0, -1, false), -1);
  EXPECT_EQ(drawExtendGraph(0, 0, 4, 4, 99, false), -1);
  EXPECT_EQ(drawRotaGraph(2, 2, 1, 0, 99, false), -1);
  EXPECT_EQ(drawBlendGraph(0, 0, 99, false, mask, 0, 1), -1);
  EXPECT_EQ(drawBlendGraph(0, 0, pic, false, 99, 0, 1), -1);
  EXPECT_EQ(getDrawScreenGraph(0, 0, 2, 2, 99), -1);
  EXPECT_EQ(copySurface(99, pic), -1);
  const int sizes[][2] = {{0, 1}, {1, 0}, {-1, 2}, {2, -5}};
  for (const auto& s : sizes) EXPECT_EQ(drawRectGraph(0, 0, 0, 0, s[0], s[1], pic, false, false), -1);
  EXPECT_EQ(drawRotaGraph(NAN, 2, 1, 0, pic, false), -1);
  // Empty or inverted rectangles draw nothing but are not failures.
  fillScreen(kBlack);
  EXPECT_EQ(drawExtendGraph(3, 3, 3, 5, pic, false), 0);
  EXPECT_EQ(drawExtendGraph(4, 4, 2, 2, pic, false), 0);
  EXPECT_EQ(drawRotaGraph(2, 2, 0, 0, pic, false), 0);
  for (uint32_t p : surface(kBackBuffer)->pixels) EXPECT_EQ(p, kBlack);
}

TEST_F(Draw, RectGraphPartFlipAndSourceClip) {
  int pic = picture({{A, B, C, D}, {E, F, A, B}});
  fillScreen(kBlack);
  EXPECT_EQ(drawRectGraph(0, 0, 1, 0, 2, 2, pic, false, false), 0);
  EXPECT_EQ(drawRectGraph(3, 0, 1, 0, 3, 2, pic, false, true), 0);  // mirrored B C D
  EXPECT_EQ(rowOf(0), (std::vector<uint32_t>{B, C, kBlack, D, C, B}));
  EXPECT_EQ(rowOf(1), (std::vector<uint32_t>{F, A, kBlack, B, A, F}));
  // A part reaching past the picture draws only what exists, where it would be.
  fillScreen(kBlack);
  EXPECT_EQ(drawRectGraph(1, 0, -1, 0, 3, 1, pic, false, false), 0);
  EXPECT_EQ(drawRectGraph(3, 1, 2, 0, 4, 1, pic, false, true), 0);  // mirrored [C D _ _] -> _ _ D C
  EXPECT_EQ(rowOf(0), (std::vector<uint32_t>{kBlack, kBlack, A, B, kBlack, kBlack}));
  EXPECT_EQ(rowOf(1), (std::vector<uint32_t>{kBlack, kBlack, kBlack, kBlack, kBlack, D}));
  // Mirrored and partly off the left edge.
  fillScreen(kBlack);
  EXPECT_EQ(drawRectGraph(-2, 0, 0, 0, 4, 1, pic, false, true), 0);  // D C B A from x = -2
  EXPECT_EQ(rowOf(0), (std::vector<uint32_t>{B, A, kBlack, kBlack, kBlack, kBlack}));
}

TEST_F(Draw, StretchedDraws) {
  int pic = picture({{A, B}, {C, D}});
  // 2x2 to (-1, -1)-(3, 3): column k of the 4 samples k * 2 / 4.
  fillScreen(kBlack);
  EXPECT_EQ(drawExtendGraph(-1, -1, 3, 3, pic, false), 0);
  EXPECT_EQ(rowOf(0), (std::vector<uint32_t>{A, B, B, kBlack, kBlack, kBlack}));
  EXPECT_EQ(rowOf(1), (std::vector<uint32_t>{C, D, D, kBlack, kBlack, kBlack}));
  EXPECT_EQ(rowOf(2), (std::vector<uint32_t>{C, D, D, kBlack, kBlack, kBlack}));
  EXPECT_EQ(rowOf(3), (std::vector<uint32_t>(6, kBlack)));
  // Shrunk: 2x2 into 1x1 takes the top-left pixel.
  EXPECT_EQ(drawExtendGraph(5, 4, 6, 5, pic, false), 0);
  EXPECT_EQ(at(5, 4), A);
  // A huge rectangle walks only the screen, which lies just below and right of its centre.
  fillScreen(kBlack);
  EXPECT_EQ(drawExtendGraph(-2000000000, -2000000000, 2000000000, 2000000000, pic, false), 0);
  for (uint32_t p : surface(kBackBuffer)->pixels) EXPECT_EQ(p, D);
  fillScreen(kBlack);
  EXPECT_EQ(drawExtendGraph(-2000000000, -2000000000, 6, 5, pic, false), 0);
  for (uint32_t p : surface(kBackBuffer)->pixels) EXPECT_EQ(p, D);
  // Part stretched: columns 1..2 of a 4-wide row over 4 pixels.
  int row = picture({{A, B, C, D}});
  fillScreen(kBlack);
  EXPECT_EQ(drawRectExtendGraph(1, 0, 5, 1, 1, 0, 2, 1, row, false), 0);
  EXPECT_EQ(rowOf(0), (std::vector<uint32_t>{kBlack, B, B, C, C, kBlack}));
  // A part reaching past the picture leaves the uncovered pixels alone.
  fillScreen(kBlack);
  EXPECT_EQ(drawRectExtendGraph(0, 0, 6, 1, 2, 0, 3, 1, row, false), 0);  // samples C C D D _ _
  EXPECT_EQ(rowOf(0), (std::vector<uint32_t>{C, C, D, D, kBlack, kBlack}));
}

TEST_F(Draw, RotatedDraws) {
  int pic = picture({{A, B, C}, {D, E, F}});
  // Angle 0, scale 1, centred: the same as a plain draw.
  fillScreen(kBlack);
  drawGraph(1, 2, pic, false);
  PixelVector plain = surface(kBackBuffer)->pixels;
  fillScreen(kBlack);
  EXPECT_EQ(drawRotaGraph(2.5, 3, 1, 0, pic, false), 0);
  EXPECT_EQ(surface(kBackBuffer)->pixels, plain);
  // A quarter turn clockwise: the top row becomes the right column.
  fillScreen(kBlack);
  EXPECT_EQ(drawRotaGraph(2, 2.5, 1, M_PI / 2, pic, false), 0);
  EXPECT_EQ(rowOf(0), (std::vector<uint32_t>(6, kBlack)));
  EXPECT_EQ(rowOf(1), (std::vector<uint32_t>{kBlack, D, A, kBlack, kBlack, kBlack}));
  EXPECT_EQ(rowOf(2), (std::vector<uint32_t>{kBlack, E, B, kBlack, kBlack, kBlack}));
  EXPECT_EQ(rowOf(3), (std::vector<uint32_t>{kBlack, F, C, kBlack, kBlack, kBlack}));
  // Scale 2: each pixel becomes a 2x2 block; flip mirrors first.
  int small = picture({{A, B}});
  fillScreen(kBlack);
  EXPECT_EQ(drawRotaGraph(3, 2, 2, 0, small, false, true), 0);
  EXPECT_EQ(rowOf(0), (std::vector<uint32_t>(6, kBlack)));
  EXPECT_EQ(rowOf(1), (std::vector<uint32_t>{kBlack, B, B, A, A, kBlack}));
  EXPECT_EQ(rowOf(2), (std::vector<uint32_t>{kBlack, B, B, A, A, kBlack}));
  EXPECT_EQ(rowOf(3), (std::vector<uint32_t>(6, kBlack)));
  // A huge scale covers the screen without walking the whole enlarged picture.
  fillScreen(kBlack);
  EXPECT_EQ(drawRotaGraph(3, 2, 1e12, 0.3, pic, false), 0);
  for (uint32_t p : surface(kBackBuffer)->pixels) EXPECT_NE(p, kBlack);
}

// Mask values 0..255 across the screen, an opaque white picture over black.
class MaskDraw : public Draw {
 protected:
  void SetUp() override {
    screen(256, 1);
    mask = makeMask(256, 1);
    for (int x = 0; x < 256; ++x) surface(mask)->row(0)[x] = static_cast<uint32_t>(x);
    white = filled(256, 1, [](int, int) { return 0xFFFFFFFFu; });
  }
  std::vector<int> levels(int level, int range) {
    fillScreen(kBlack);
    EXPECT_EQ(drawBlendGraph(0, 0, white, false, mask, level, range), 0);
    std::vector<int> out;
    for (int x = 0; x < 256; ++x) out.push_back(static_cast<int>(at(x, 0) & 255));
    return out;
  }
  int mask = -1, white = -1;
};

TEST_F(MaskDraw, EndsShowAllAndNothing) {
  for (int range : {1, 64, 255}) {
    EXPECT_EQ(levels(0, range), std::vector<int>(256, 255)) << "range " << range;
    EXPECT_EQ(levels(255, range), std::vector<int>(256, 0)) << "range " << range;
  }
}

TEST_F(MaskDraw, HardEdgeVanishesLowValuesFirst) {
  std::vector<int> v = levels(128, 1);
  for (int m = 0; m < 256; ++m) EXPECT_EQ(v[m], m >= 128 ? 255 : 0) << "m " << m;
  // Rising level never brings a pixel back.
  std::vector<int> prev = levels(0, 1);
  for (int level = 1; level < 256; ++level) {
    std::vector<int> now = levels(level, 1);
    for (int m = 0; m < 256; ++m) {
      ASSERT_LE(now[m], prev[m]) << "level " << level << " m " << m;
    }
    prev = now;
  }
}

TEST_F(MaskDraw, SoftEdgeIsRangeWide) {
  std::vector<int> v = levels(128, 64);
  int partial = 0;
  for (int m = 0; m < 256; ++m) {
    if (m > 0) {
      EXPECT_GE(v[m], v[m - 1]) << "m " << m;
    }
    partial += v[m] > 0 && v[m] < 255;
  }
  EXPECT_EQ(partial, 63);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[255], 255);
}

TEST_F(MaskDraw, TiledFromTargetTopLeftAndWithTransparency) {
  int small = makeMask(2, 1);
  surface(small)->row(0)[0] = 0;
  surface(small)->row(0)[1] = 255;
  int pic = picture({{0xFFFFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0x80FFFFFF}});
  fillScreen(kBlack);
  // Drawn at x = 1: screen pixel x takes mask[x % 2], so the picture's first pixel (x = 1)
  // is over a 255 and stays at level 128.
  EXPECT_EQ(drawBlendGraph(1, 0, pic, true, small, 128, 1), 0);
  EXPECT_EQ(at(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(at(2, 0), kBlack);
  EXPECT_EQ(at(3, 0), kBlack);  // transparent pixel stays so
  EXPECT_EQ(at(4, 0), kBlack);  // mask 0 at x = 4
  fillScreen(kBlack);
  EXPECT_EQ(drawBlendGraph(0, 0, pic, true, small, 0, 1), 0);
  EXPECT_EQ(at(3, 0), 0xFF000000u | refBlend(0xFFFFFF, 0, 0x80 * 255));  // half alpha kept
}

// The vector row kernels against the one-pixel reference path, on random pictures, blend
// states, brightness, masks and row lengths (so block and tail both run, unaligned too).
TEST_F(Draw, VectorPathsMatchTheReferenceOnRandomDraws) {
  std::mt19937 rng(20261213);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  screen(90, 3);
  for (int trial = 0; trial < 3000; ++trial) {
    int w = 1 + pick(80), h = 1 + pick(3);
    int kind = pick(4);  // alphas: all 0/255, random, mostly opaque blocks, one value
    uint32_t one = static_cast<uint32_t>(pick(256));
    int pic = filled(w, h, [&](int, int) {
      uint32_t a = kind == 0 ? (pick(2) ? 255u : 0u)
                   : kind == 1 ? static_cast<uint32_t>(pick(256))
                   : kind == 2 ? (pick(16) ? 255u : static_cast<uint32_t>(pick(256)))
                               : one;
      return a << 24 | (rng() & 0xFFFFFFu);
    });
    int mask = makeMask(1 + pick(90), 1 + pick(3));
    Surface* m = surface(mask);
    for (uint32_t& v : m->pixels) v = 0xFF000000u | static_cast<uint32_t>(pick(256)) * 0x010101u;
    PixelVector dst(90 * 3);
    for (uint32_t& v : dst) v = rng();
    int mode = pick(5) ? kBlendAlpha : kBlendNone;
    int param = pick(3) ? (pick(2) ? 255 : pick(256)) : 0;
    bool trans = pick(4) != 0, masked = pick(3) == 0;
    int br = pick(4) ? 255 : pick(256), level = pick(256), range = 1 + pick(255), x = pick(20) - 5;
    PixelVector got[2];
    for (int scalar = 0; scalar < 2; ++scalar) {
      surface(kBackBuffer)->pixels = dst;
      detail::setScalarDrawing(scalar != 0);
      setBlendMode(mode, param);
      setBright(br, 255, br);
      if (masked)
        drawBlendGraph(x, 0, pic, trans, mask, level, range);
      else
        drawGraph(x, 0, pic, trans);
      got[scalar] = surface(kBackBuffer)->pixels;
    }
    detail::setScalarDrawing(false);
    resetDrawState();
    for (size_t i = 0; i < dst.size(); ++i) {
      ASSERT_EQ(got[0][i], got[1][i]) << "trial " << trial << " pixel " << i << " kind " << kind << " mode " << mode
                                      << " param " << param << " trans " << trans << " masked " << masked
                                      << " bright " << br << " width " << w << " x " << x;
    }
    deleteSurface(pic);
    deleteSurface(mask);
  }
  // A clear in blocks and tail, within a draw area.
  fillScreen(0x12345678);
  setDrawArea(3, 1, 77, 2);
  clearDrawScreen();
  resetDrawArea();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 90; ++x) ASSERT_EQ(at(x, y), (y == 1 && x >= 3 && x < 77) ? kBlack : 0x12345678u) << x;
}

TEST_F(Draw, BoxesFillAndOutline) {
  fillScreen(kBlack);
  setBlendMode(kBlendAlpha, 128);
  drawBox(-1, 1, 3, 3, 0x00FFFFFF, true);  // alpha of the colour ignored
  uint32_t half = refBlend(0xFFFFFF, kBlack, 128 * 255);
  EXPECT_EQ(rowOf(1), (std::vector<uint32_t>{half, half, half, kBlack, kBlack, kBlack}));
  EXPECT_EQ(rowOf(2), rowOf(1));
  EXPECT_EQ(rowOf(3), (std::vector<uint32_t>(6, kBlack)));
  // Outline: each edge pixel drawn once, so blended corners match the edges.
  fillScreen(kBlack);
  drawBox(1, 0, 5, 4, 0xFFFFFF, false);
  uint32_t o = half, k = kBlack;
  EXPECT_EQ(rowOf(0), (std::vector<uint32_t>{k, o, o, o, o, k}));
  EXPECT_EQ(rowOf(1), (std::vector<uint32_t>{k, o, k, k, o, k}));
  EXPECT_EQ(rowOf(2), (std::vector<uint32_t>{k, o, k, k, o, k}));
  EXPECT_EQ(rowOf(3), (std::vector<uint32_t>{k, o, o, o, o, k}));
  EXPECT_EQ(rowOf(4), (std::vector<uint32_t>(6, k)));
  // One pixel wide and high boxes draw their pixel once.
  fillScreen(kBlack);
  drawBox(0, 4, 1, 5, 0xFFFFFF, false);
  EXPECT_EQ(at(0, 4), half);
}

TEST_F(Draw, ClearAndTargets) {
  fillScreen(0x12345678);
  setDrawArea(1, 1, 3, 2);
  clearDrawScreen();
  EXPECT_EQ(at(0, 1), 0x12345678u);
  EXPECT_EQ(at(1, 1), kBlack);
  EXPECT_EQ(at(2, 1), kBlack);
  EXPECT_EQ(at(3, 1), 0x12345678u);
  // Another target gets the draws, with the whole of it as the area.
  int scr = makeScreen(2, 2, true);
  setDrawTarget(scr);
  EXPECT_EQ(drawTarget(), scr);
  int pic = picture({{A, B}});
  EXPECT_EQ(drawGraph(0, 1, pic, false), 0);
  EXPECT_EQ(at(0, 1, scr), A & 0x00FFFFFF);  // alpha blend keeps the screen's clear alpha
  setBlendMode(kBlendNone, 0);
  EXPECT_EQ(drawGraph(0, 1, pic, false), 0);
  EXPECT_EQ(at(1, 1, scr), B);
  // A deleted target falls back to the back buffer; so does a bad handle.
  deleteSurface(scr);
  EXPECT_EQ(drawTarget(), kBackBuffer);
  setDrawTarget(77);
  EXPECT_EQ(drawTarget(), kBackBuffer);
}

TEST_F(Draw, DrawingTheTargetOntoItself) {
  for (int x = 0; x < 6; ++x) surface(kBackBuffer)->row(0)[x] = 0xFF000000u + static_cast<uint32_t>(x);
  setBlendMode(kBlendNone, 255);
  EXPECT_EQ(drawRectGraph(1, 0, 0, 0, 5, 1, kBackBuffer, false, false), 0);
  EXPECT_EQ(rowOf(0), (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003,
                                             0xFF000004}));
}

TEST_F(Draw, ScreenCaptureAndSurfaceCopy) {
  int pic = filled(6, 5, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y * 16 + x); });
  setBlendMode(kBlendNone, 0);
  drawGraph(0, 0, pic, false);
  int dest = makeScreen(3, 3, true);
  EXPECT_EQ(getDrawScreenGraph(2, 1, 5, 4, dest), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(at(x, y, dest), at(x + 2, y + 1));
  // Partly off the target: only the part on it is copied, at its place in dest.
  int part = makeScreen(3, 3, true);
  EXPECT_EQ(getDrawScreenGraph(-1, 3, 2, 6, part), 0);
  EXPECT_EQ(rowOf(0, part), (std::vector<uint32_t>{0, at(0, 3), at(1, 3)}));
  EXPECT_EQ(rowOf(1, part), (std::vector<uint32_t>{0, at(0, 4), at(1, 4)}));
  EXPECT_EQ(rowOf(2, part), (std::vector<uint32_t>(3, 0)));
  EXPECT_EQ(getDrawScreenGraph(3, 3, 3, 4, part), -1);
  // copySurface copies the common top-left part.
  int big = createImage(8, 2);
  EXPECT_EQ(copySurface(big, pic), 0);
  EXPECT_EQ(rowOf(1, big), (std::vector<uint32_t>{at(0, 1), at(1, 1), at(2, 1), at(3, 1), at(4, 1), at(5, 1), 0, 0}));
}

// Frames collected between beginFrame and endFrame give the same pixels as frames drawn at
// once, in every case where the collected draws must be made early or again; an unchanged
// frame that began by covering the screen is kept.
TEST_F(Draw, CollectedFramesMatchFramesDrawnAtOnce) {
  struct Pics {
    int a = -1, b = -1, tmp = -1;
  };
  using Step = std::function<void(Pics&)>;
  auto edit = [](int pic, uint32_t v) { surface(pic)->row(0)[0] = v; };
  const Step scene = [](Pics& p) {
    clearDrawScreen();
    setBlendMode(kBlendAlpha, 200);
    drawGraph(1, 1, p.a, true);
    setBright(255, 128, 0);
    drawExtendGraph(0, 0, 6, 5, p.b, true);
    setBright(255, 255, 255);
    setBlendMode(kBlendAlpha, 255);
  };
  struct Case {
    const char* name;
    std::vector<Step> frames;  // between frames: a step run outside any frame, if any
    std::vector<Step> between;
    std::vector<bool> drawn;   // what endFrame says for each frame
  };
  const std::vector<Case> cases = {
      {"the same frame twice is kept", {scene, scene, scene}, {}, {true, false, false}},
      {"a picture changed between frames", {scene, scene}, {[&](Pics& p) { edit(p.a, 0xFFFFFFFF); }}, {true, true}},
      {"a picture changed mid-frame",
       {[&](Pics& p) {
          clearDrawScreen();
          drawGraph(0, 0, p.a, true);
          edit(p.a, 0xFF00FF00);
          drawGraph(3, 0, p.a, true);
        }},
       {},
       {true}},
      {"no covering first draw: never kept",
       {[](Pics& p) {
          setBlendMode(kBlendAlpha, 128);
          drawGraph(0, 0, p.a, false);
          setBlendMode(kBlendAlpha, 255);
        },
        [](Pics& p) {
          setBlendMode(kBlendAlpha, 128);
          drawGraph(0, 0, p.a, false);
          setBlendMode(kBlendAlpha, 255);
        }},
       {},
       {true, true}},
      {"the back buffer read mid-frame",
       {[](Pics& p) {
          clearDrawScreen();
          drawGraph(0, 0, p.a, true);
          getDrawScreenGraph(0, 0, 3, 3, p.tmp);
          drawGraph(3, 2, p.tmp, true);
        }},
       {},
       {true}},
      {"the back buffer written between frames", {scene, scene},
       {[](Pics&) { drawBox(0, 0, 2, 2, 0xFF00FFFF, true); }}, {true, true}},
      {"a picture drawn into, then drawn",
       {[](Pics& p) {
          clearDrawScreen();
          drawGraph(0, 0, p.tmp, true);
          setDrawTarget(p.tmp);
          drawBox(0, 0, 2, 2, 0xFFFF0000, true);
          setDrawTarget(kBackBuffer);
          drawGraph(2, 2, p.tmp, true);
        }},
       {},
       {true}},
  };
  auto run = [&](const Case& c, bool collected, std::vector<bool>* drawn) {
    screen(6, 5);
    Pics p;
    p.a = filled(3, 3, [](int x, int y) { return ((0x40u + 0x40u * static_cast<uint32_t>(x)) << 24) | (0x804020u + static_cast<uint32_t>(y)); });
    p.b = filled(2, 2, [](int x, int y) { return 0x90FFFFFFu - static_cast<uint32_t>(x + 8 * y); });
    p.tmp = makeScreen(3, 3, true);
    std::vector<PixelVector> shots;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      if (i > 0 && i - 1 < c.between.size()) c.between[i - 1](p);
      if (collected) beginFrame();
      c.frames[i](p);
      if (collected) drawn->push_back(endFrame());
      shots.push_back(screenPixels(6, 5));
    }
    return shots;
  };
  for (const Case& c : cases) {
    std::vector<bool> drawn;
    const auto once = run(c, false, nullptr);
    const auto collected = run(c, true, &drawn);
    EXPECT_EQ(collected, once) << c.name;
    EXPECT_EQ(drawn, c.drawn) << c.name;
  }
}

// A frame that differs from the last in a few draws is redrawn only where those draws reach,
// old places and new, and comes out as the same frame drawn in full would. Frames holding a
// draw whose pixels could depend on where it is cut (stretched, rotated, masked), or whose
// change covers much of the screen, are drawn in full.
TEST_F(Draw, SmallChangesRedrawOnlyTheirRectangle) {
  const int W = 40, H = 30;
  struct Frame {
    int markX, markY;
    int markPic;         // 0: the first mark picture, 1: the second
    bool stretched;      // the frame also draws a stretched picture
    uint32_t boxColour;  // a filled box under the mark
    int glyphs = 0;      // characters typed in the window, before the mark
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::vector<ChangedRect> redrawn;  // what each frame after the first redrew
  };
  const std::vector<Case> cases = {
      {"the mark blinks in place",
       {{30, 20, 0, false, 0xFF0000FF}, {30, 20, 1, false, 0xFF0000FF}, {30, 20, 0, false, 0xFF0000FF}},
       {{30, 20, 4, 3}, {30, 20, 4, 3}}},
      {"the mark moves: old and new places",
       {{30, 20, 0, false, 0xFF0000FF}, {33, 22, 0, false, 0xFF0000FF}, {33, 22, 0, false, 0xFF0000FF}},
       {{30, 20, 7, 5}, {0, 0, 0, 0}}},
      {"a changed colour under the window",
       {{30, 20, 0, false, 0xFF0000FF}, {30, 20, 0, false, 0xFFFF0000}},
       {{4, 22, 6, 4}}},
      {"a stretched draw in the frame",
       {{30, 20, 0, true, 0xFF0000FF}, {30, 20, 1, true, 0xFF0000FF}},
       {{0, 0, W, H}}},
      {"characters typed: each frame draws one more",
       {{30, 20, 0, false, 0xFF0000FF, 1}, {30, 20, 0, false, 0xFF0000FF, 2}, {30, 20, 0, false, 0xFF0000FF, 3},
        {30, 20, 0, false, 0xFF0000FF, 0}},
       {{7, 24, 2, 2}, {10, 24, 2, 2}, {4, 24, 8, 2}}},
      {"a change over most of the screen",
       {{30, 20, 0, false, 0xFF0000FF}, {0, 0, 0, false, 0xFF0000FF}},
       {{0, 0, W, H}}},
  };
  auto run = [&](const Case& c, bool collected, std::vector<ChangedRect>* redrawn) {
    screen(W, H);
    const int bg = filled(W, H, [](int x, int y) { return 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | 0x40; });
    const int window = filled(36, 10, [](int x, int y) { return uint32_t(0x60 + x + y) << 24 | 0x203040u; });
    const int glyph = filled(2, 2, [](int x, int y) { return uint32_t(0x90 + 0x30 * x) << 24 | uint32_t(0xF0F0F0 - y); });
    const int marks[2] = {filled(4, 3, [](int x, int) { return uint32_t(0x80 + 0x20 * x) << 24 | 0xFFFFFF; }),
                          filled(4, 3, [](int, int y) { return uint32_t(0xC0 - 0x30 * y) << 24 | 0x00FF00; })};
    std::vector<PixelVector> shots;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const Frame& f = c.frames[i];
      if (collected) beginFrame();
      clearDrawScreen();
      drawGraph(0, 0, bg, false);
      drawBox(4, 22, 10, 26, f.boxColour, true);
      setBlendMode(kBlendAlpha, 200);
      drawGraph(2, 18, window, true);
      setBlendMode(kBlendAlpha, 255);
      if (f.stretched) drawExtendGraph(1, 1, 9, 7, marks[0], true);
      for (int g = 0; g < f.glyphs; ++g) drawGraph(4 + 3 * g, 24, glyph, true);
      if (f.markX == 0)
        drawGraph(0, 0, window, true);  // most of the screen, in place of the mark
      else
        drawGraph(f.markX, f.markY, marks[f.markPic], true);
      if (collected) {
        const uint64_t before = rawSurface(kBackBuffer)->version;  // read without counting as a change
        endFrame();
        if (i > 0) {
          ChangedRect r;
          EXPECT_TRUE(backBufferChangesSince(before, r)) << c.name << ", frame " << i;
          redrawn->push_back(r);
        }
      }
      shots.push_back(screenPixels(W, H));
    }
    return shots;
  };
  for (const Case& c : cases) {
    std::vector<ChangedRect> redrawn;
    const auto once = run(c, false, nullptr);
    const auto collected = run(c, true, &redrawn);
    EXPECT_EQ(collected, once) << c.name;
    ASSERT_EQ(redrawn.size(), c.redrawn.size()) << c.name;
    for (size_t i = 0; i < redrawn.size(); ++i) {
      const ChangedRect &got = redrawn[i], &want = c.redrawn[i];
      EXPECT_TRUE(got.x == want.x && got.y == want.y && got.w == want.w && got.h == want.h)
          << c.name << ", frame " << i + 1 << ": " << got.x << "," << got.y << " " << got.w << "x" << got.h;
    }
  }
}

// What the frames since a given version of the back buffer wrote is known while only frames
// wrote it, and unknown after a draw outside any frame or before the record begins.
TEST_F(Draw, BackBufferChangesSinceAVersion) {
  screen(40, 30);
  const int bg = filled(40, 30, [](int x, int y) { return 0xFF000000u | uint32_t(x * 5 + y); });
  const int mark = filled(4, 3, [](int x, int) { return uint32_t(0x80 + 0x20 * x) << 24 | 0xFFFFFF; });
  auto frame = [&](int x, int y) {
    beginFrame();
    clearDrawScreen();
    drawGraph(0, 0, bg, false);
    drawGraph(x, y, mark, true);
    endFrame();
    return rawSurface(kBackBuffer)->version;  // read without counting as a change
  };
  frame(30, 20);
  const uint64_t shown = frame(30, 20);  // kept as it was
  frame(33, 22);
  const uint64_t now = frame(20, 20);
  ChangedRect r;
  ASSERT_TRUE(backBufferChangesSince(shown, r));
  EXPECT_TRUE(r.x == 20 && r.y == 20 && r.w == 17 && r.h == 5) << r.x << "," << r.y << " " << r.w << "x" << r.h;
  ASSERT_TRUE(backBufferChangesSince(now, r));
  EXPECT_EQ(r.w * r.h, 0);
  for (int i = 0; i < 10; ++i) frame(10 + i % 2, 5);  // more frames than are remembered
  EXPECT_FALSE(backBufferChangesSince(shown, r));
  drawBox(0, 0, 2, 2, 0xFFFFFFFF, true);
  EXPECT_FALSE(backBufferChangesSince(rawSurface(kBackBuffer)->version - 1, r));
}

TEST(Png, RoundTripAndBadFiles) {
  velt::test::ScratchDir dir("png");
  deleteAllSurfaces();
  int pic = createImage(7, 3);
  Surface* s = surface(pic);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) s->row(y)[x] = static_cast<uint32_t>(x * 0x23456789u + y * 0x10203040u);
  ASSERT_TRUE(savePng(dir.file("all.png"), *s));
  int back = loadPng(dir.file("all.png"));
  ASSERT_GE(back, 0);
  EXPECT_EQ(surface(back)->width, 7);
  EXPECT_EQ(surface(back)->pixels, s->pixels);
  // A rectangle of it, -1 reaching the edge.
  ASSERT_TRUE(savePng(dir.file("part.png"), *s, 4, 1, -1, 2));
  int part = loadPng(dir.file("part.png"));
  ASSERT_GE(part, 0);
  ASSERT_EQ(surface(part)->width, 3);
  ASSERT_EQ(surface(part)->height, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(surface(part)->row(y)[x], s->row(y + 1)[x + 4]);
  EXPECT_FALSE(savePng(dir.file("none.png"), *s, 7, 0, 2, 2));
  // Missing, empty, garbage and cut-short files fail without a surface left behind.
  int before = surfaceCount();
  EXPECT_EQ(loadPng(dir.file("missing.png")), -1);
  velt::test::writeText(dir.file("empty.png"), "");
  EXPECT_EQ(loadPng(dir.file("empty.png")), -1);
  velt::test::writeText(dir.file("junk.png"), "not a picture at all");
  EXPECT_EQ(loadPng(dir.file("junk.png")), -1);
  std::string whole = velt::test::readText(dir.file("all.png"));
  velt::test::writeText(dir.file("cut.png"), whole.substr(0, whole.size() - 20));
  EXPECT_EQ(loadPng(dir.file("cut.png")), -1);
  EXPECT_EQ(surfaceCount(), before);
  deleteAllSurfaces();
}

}  // namespace
}  // namespace velt::kit
