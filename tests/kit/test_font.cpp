// Face resolution, font list and glyph coverage of the kit's font service.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/encoding.h"
#include "kit/font.h"
#include "kit/kit.h"

namespace velt::kit {
namespace {

// fontconfig keeps caches until it is released; the program releases it at its end.
class FontService : public ::testing::Environment {
 public:
  void TearDown() override { releaseFontService(); }
};
const auto* const kFontService = ::testing::AddGlobalTestEnvironment(new FontService);

constexpr const char* kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

TEST(Font, PixelSizeFollowsPointsAndPixelsPerInch) {
  EXPECT_EQ(fontPixelSize(12, 96), 16);
  EXPECT_EQ(fontPixelSize(24, 96), 32);
  EXPECT_EQ(fontPixelSize(10, 72), 10);
  EXPECT_EQ(fontPixelSize(0, 96), 0);
  EXPECT_EQ(screenPixelsPerInch(), 96);
}

TEST(Font, WindowsFacesResolveToAJapaneseFaceOfTheirKind) {
  struct Case {
    const char8_t* face;
    const char* kind;  // part of the file name
  } cases[] = {
      {u8"ＭＳ 明朝", "ipam"},
      {u8"ＭＳ Ｐ明朝", "ipam"},
      {u8"ＭＳ ゴシック", "ipag"},
      {u8"メイリオ", "ipag"},
      {u8"", "ipag"},
  };
  for (const auto& c : cases) {
    std::string file = resolveFontFile(toCp932(c.face));
    std::string name = file.substr(file.rfind('/') + 1);
    // Debian installs the IPA faces under two names each.
    bool ok = name.find(c.kind) == 0 ||
              (std::string(c.kind) == "ipam" ? name.find("mincho") : name.find("gothic")) != std::string::npos;
    EXPECT_TRUE(ok) << toUtf8(toCp932(c.face)) << " -> " << file;
  }
  EXPECT_EQ(resolveFontFile(kGothicFile), kGothicFile);
  EXPECT_EQ(resolveFontFile("/no/such/font.ttf"), "");
}

TEST(Font, InstalledJapaneseFacesAreListedUnderTheirJapaneseNames) {
  auto fonts = installedFonts();
  const std::string gothic = toCp932(u8"IPAゴシック");
  auto it = std::find_if(fonts.begin(), fonts.end(), [&](const FontInfo& f) { return f.name == gothic; });
  ASSERT_NE(it, fonts.end());
  EXPECT_EQ(it->charset, 128);
  // An installed face resolves to itself.
  std::string file = resolveFontFile(gothic);
  EXPECT_TRUE(file.find("ipag") != std::string::npos || file.find("gothic") != std::string::npos) << file;
}

TEST(Font, CoverageHas65LevelsAndTheGlyphOrigin) {
  int f = openFont(kGothicFile, 32, false);
  ASSERT_GE(f, 0);
  EXPECT_GT(fontAscent(f), 20);
  EXPECT_LE(fontAscent(f), 32);
  GlyphCoverage g;
  ASSERT_TRUE(glyphCoverage(f, 0x82A0, g));  // あ
  EXPECT_GT(g.width, 10);
  EXPECT_GT(g.height, 10);
  EXPECT_EQ(g.levels.size(), static_cast<size_t>(g.width * g.height));
  EXPECT_EQ(*std::max_element(g.levels.begin(), g.levels.end()), 64);
  EXPECT_GT(g.originY, 15);  // well above the baseline
  EXPECT_EQ(g.advance, 32);
  // The full-width space has an advance and no ink; a lone lead byte is no character.
  ASSERT_TRUE(glyphCoverage(f, 0x8140, g));
  EXPECT_EQ(std::count_if(g.levels.begin(), g.levels.end(), [](uint8_t v) { return v != 0; }), 0);
  EXPECT_FALSE(glyphCoverage(f, 0x81, g));
  EXPECT_FALSE(glyphCoverage(f, 0x10, g));
  // Bold ink covers more.
  int b = openFont(kGothicFile, 32, true);
  GlyphCoverage gb;
  ASSERT_TRUE(glyphCoverage(f, 'A', g));
  ASSERT_TRUE(glyphCoverage(b, 'A', gb));
  int sum = 0, sumBold = 0;
  for (uint8_t v : g.levels) sum += v;
  for (uint8_t v : gb.levels) sumBold += v;
  EXPECT_GT(sumBold, sum);
  closeFont(b);
  closeFont(f);
  EXPECT_EQ(fontAscent(f), 0);
}

TEST(Font, TextOutputPutsTheBaselineAtTheAscent) {
  int f = openFont(kGothicFile, 16, false);
  ASSERT_GE(f, 0);
  uint8_t canvas[32 * 32] = {};
  drawGlyphCoverage(f, '_', canvas, 32, 32, 32, 0, 0);
  // The underscore lies on or just below the baseline, never above the middle.
  int lowest = -1, highest = 99;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (canvas[y * 32 + x]) lowest = std::max(lowest, y), highest = std::min(highest, y);
  EXPECT_GE(highest, fontAscent(f) - 1);
  EXPECT_LT(lowest, 20);
  // Drawn off the canvas nothing is written and nothing breaks.
  uint8_t small[4] = {};
  drawGlyphCoverage(f, 0x82A0, small, 2, 2, 2, -40, -40);
  EXPECT_EQ(small[0] | small[1] | small[2] | small[3], 0);
  closeFont(f);
}

TEST(Font, CodesMapToUnicode) {
  EXPECT_EQ(codeToUnicode('A'), U'A');
  EXPECT_EQ(codeToUnicode(0x82A0), U'あ');
  EXPECT_EQ(codeToUnicode(0x8140), U'　');
  EXPECT_EQ(codeToUnicode(0xB1), U'ｱ');
  EXPECT_EQ(codeToUnicode(0x81), 0u);
  EXPECT_EQ(codeToUnicode(0x1F), 0u);
}

}  // namespace
}  // namespace velt::kit
