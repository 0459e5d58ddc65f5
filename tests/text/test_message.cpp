// The message page: layout and its line-start rules, inline codes, typing, clear and backlog.
#include <algorithm>

#include "kit/font.h"
#include "text/text_fixture.h"

namespace velt::test {
namespace {

// fontconfig keeps caches until it is released; the program releases it at its end.
class FontService : public ::testing::Environment {
 public:
  void TearDown() override {
    text::resetText();
    kit::releaseFontService();
  }
};
const auto* const kFontService = ::testing::AddGlobalTestEnvironment(new FontService);

using core::G;
using core::S;
using text::message;

class Message : public TextTest {
 protected:
  void say(const char8_t* utf8, int colour = 0xFFFFFF) { text::textLine(sj(utf8), colour); }
  const text::GlyphEntry& glyph(int i) { return message.glyphs[static_cast<size_t>(i)]; }
  // Frames of typing until the page is shown.
  int typeOut(int limit = 1000) {
    int frames = 0;
    while (core::play.typingState != 0 && frames < limit) {
      text::drawMessageText(0, 0, 255);
      ++frames;
    }
    return frames;
  }
};

TEST_F(Message, LinesBreakWithTheLineStartRules) {
  struct Case {
    const char* what;
    int indent;
    const char8_t* text;
    std::vector<std::u8string> lines;
  } cases[] = {
      {"plain wrap", 0, u8"あいうえおかきくけこさし", {u8"あいうえおかきくけこ", u8"さし"}},
      {"indent at the page start", 1, u8"あいうえおかきくけこさし", {u8"あいうえおかきくけ", u8"こさし"}},
      {"an opening bracket keeps column 0", 1, u8"「あいうえおかきくけこ」", {u8"「あいうえおかきくけ", u8"こ」"}},
      // The look-ahead moves the character before a last 。 down with it...
      {"look-ahead keeps 。 off the line start", 0, u8"あいうえおかきくけこ。", {u8"あいうえおかきくけ", u8"こ。"}},
      // ...so the 。 hangs where the character before it is itself forbidden.
      {"a last 。 hangs", 0, u8"あいうえおかきくけー。", {u8"あいうえおかきくけー。"}},
      {"no hanging before the end", 0, u8"あいうえおかきくけー。あ", {u8"あいうえおかきくけー", u8"。あ"}},
      {"a forbidden character at the second last column stays", 0, u8"あいうえおかきくけ。こ",
       {u8"あいうえおかきくけ。", u8"こ"}},
      {"outside the table: no column", 0, u8"あ\x1fい", {u8"あい"}},
  };
  for (const auto& c : cases) {
    SetUp();
    core::settings.indentWrapped = c.indent;
    say(c.text);
    std::vector<std::string> want;
    for (const auto& l : c.lines) want.emplace_back(l.begin(), l.end());
    EXPECT_EQ(lines(), want) << c.what;
  }
}

TEST_F(Message, GlyphEntriesSitOnTheCellGrid) {
  say(u8"あA漢");
  ASSERT_EQ(message.glyphCount, 3);
  EXPECT_EQ(glyph(0).x, 0);
  EXPECT_EQ(glyph(1).x, 24);  // after a full-width character: column 2
  EXPECT_EQ(glyph(2).x, 36);  // after a half-width one: column 3
  EXPECT_EQ(glyph(0).y, 12);
  EXPECT_EQ(glyph(0).hiragana, 1 + 0x82A0 - 0x829F);
  EXPECT_GE(glyph(2).image, 0);
  say(u8"い");
  EXPECT_EQ(glyph(3).y, 30 + 12);  // the next text line starts a new window line
  EXPECT_EQ(S(183), 2 * 30 + 12);
  // A face indent shifts everything.
  message.faceIndent = 100;
  say(u8"う");
  EXPECT_EQ(glyph(4).x, 100);
}

TEST_F(Message, InlineCodes) {
  say(u8"あい[=]うえ");
  EXPECT_EQ(lines(), std::vector<std::string>{reinterpret_cast<const char*>(u8"あい")});
  EXPECT_EQ(core::play.waitMode, 2);

  SetUp();
  say(u8"あ[C F00]い[C 0f0]う[S 255]え");
  EXPECT_EQ(glyph(0).colour, 0xFFFFFFu);
  EXPECT_EQ(glyph(1).colour, 0xF00000u);  // red (240, 0, 0)
  EXPECT_EQ(glyph(2).colour, 0x00F000u);
  EXPECT_EQ(glyph(3).step, 255);  // the speed override
  EXPECT_EQ(glyph(3).countdown, glyph(2).countdown);

  SetUp();
  say(u8"あ[E 3]い[]う[FONT x][SPR a]え[unknown]お[");
  EXPECT_EQ(message.glyphCount, 5);
  EXPECT_EQ(glyph(0).style, 0);
  EXPECT_EQ(glyph(1).style, 3);

  SetUp();
  say(u8"あい[W 500]うえ");
  EXPECT_EQ(core::play.sleepMs, 500);
  EXPECT_EQ(message.glyphCount, 2);
}

TEST_F(Message, RubySitsAboveInTheSmallFont) {
  say(u8"[~かん]漢");
  ASSERT_EQ(message.glyphCount, 3);
  EXPECT_EQ(glyph(0).x, 0);
  EXPECT_EQ(glyph(1).x, 10);  // the i-th byte 5 pixels on
  EXPECT_EQ(glyph(0).y, 12 - 7);
  EXPECT_EQ(glyph(0).step, 10);
  EXPECT_EQ(glyph(0).width, 10 + 12);
  EXPECT_EQ(glyph(2).x, 0);
  EXPECT_EQ(lines(), std::vector<std::string>{reinterpret_cast<const char*>(u8"漢")});
}

TEST_F(Message, SkipShowsAtOnceAndIgnoresWaits) {
  G(58) = 100;
  text::recomputeTextSpeed();
  core::play.skipOn = 1;
  text::clearPage();
  say(u8"あい[W 500]う[U]え");
  EXPECT_EQ(core::play.sleepMs, 0);
  // [U] stops laying out even in skip mode, without a wait.
  EXPECT_EQ(message.glyphCount, 3);
  EXPECT_EQ(core::play.waitMode, 0);
  for (int i = 0; i < message.glyphCount; ++i) EXPECT_EQ(glyph(i).countdown, 0);
  EXPECT_EQ(core::play.stepGrant, 1);
  EXPECT_EQ(typeOut(), 1);
}

TEST_F(Message, TypingTakesFramesByTheSpeed) {
  G(58) = 200;
  text::recomputeTextSpeed();
  text::clearPage();
  say(u8"あいう");
  // Step 200 / 4 + 8 = 58; each character 55 / 3 + 2 = 20 later, after a pause of 255.
  EXPECT_EQ(glyph(0).countdown, 275);
  EXPECT_EQ(glyph(2).countdown, 315);
  EXPECT_EQ(glyph(0).step, 58);
  EXPECT_EQ(core::play.typingState, 1);
  EXPECT_EQ(typeOut(), 6);

  G(58) = 100;
  text::recomputeTextSpeed();
  text::clearPage();
  say(u8"あいう");
  const int slow = typeOut();
  EXPECT_GT(slow, 6);

  // A click finishes the typing at once.
  text::clearPage();
  say(u8"あいうえお");
  text::drawMessageText(0, 0, 255);
  text::finishTyping();
  for (int i = 0; i < message.glyphCount; ++i) EXPECT_EQ(glyph(i).countdown, 0);
  EXPECT_EQ(typeOut(), 1);
  // A line added after a wait starts typing at once, not after the page's earlier lines.
  say(u8"か");
  EXPECT_LT(glyph(5).countdown, 256);
}

TEST_F(Message, PlayerNamesAreSubstituted) {
  core::settings.names = {sj(u8"太郎"), sj(u8"花子"), "C", "D"};
  EXPECT_EQ(text::replacePlayerNames(sj(u8"$0と＄１と$4と＄５")), sj(u8"太郎と花子と$4と＄５"));
  // A trail byte that looks like "$" is part of its character.
  EXPECT_EQ(text::replacePlayerNames(sj(u8"ー$1")), sj(u8"ー花子"));
}

TEST_F(Message, AGlyphListIsCappedAtTwoThousand) {
  std::u8string many;
  for (int i = 0; i < 2100; ++i) many += u8"あ";
  geometry(30, 100);
  say(many.c_str());
  EXPECT_EQ(message.glyphCount, text::kMaxGlyphEntries);
  say(u8"い");
  EXPECT_EQ(message.glyphCount, text::kMaxGlyphEntries);
  text::clearPage();
  EXPECT_EQ(message.glyphCount, 0);
}

TEST_F(Message, ClearRecordsThePageForTheBacklog) {
  S(1) = 1;
  graphics::layers.bg.name = "BG01";
  text::setSpeaker(sj(u8"太郎"), 0xFFFFFF);
  say(u8"あい[CV v001]う");
  say(u8"え[C F00]お[cv v002]");
  text::clearPage();
  ASSERT_EQ(text::backlog.text.size(), 1u);
  EXPECT_EQ(text::backlog.text[0], sj(u8"あいう\nえお"));
  EXPECT_EQ(text::backlog.background[0], "BG01");
  EXPECT_EQ(text::backlog.sprites[0], "");
  EXPECT_EQ(text::backlog.speakerVoices[0], sj(u8"太郎,v001,v002"));
  EXPECT_EQ(message.nameState, 2);
  // The name goes at the next text line.
  say(u8"か");
  EXPECT_EQ(message.nameState, 0);
  text::clearPage();
  EXPECT_EQ(text::backlog.text.size(), 2u);
  // An empty page is not recorded; outside a story nothing is.
  text::clearPage();
  S(1) = 0;
  say(u8"き");
  text::clearPage();
  EXPECT_EQ(text::backlog.text.size(), 2u);
}

TEST_F(Message, TheBacklogKeepsTheLatestPages) {
  S(1) = 1;
  for (int i = 0; i < 301; ++i) {
    text::textLine(std::to_string(i), 0xFFFFFF);
    text::clearPage();
  }
  // The 301st page made 301 entries: the oldest 50 went.
  ASSERT_EQ(text::backlog.text.size(), 251u);
  EXPECT_EQ(text::backlog.text.front(), "50");
  EXPECT_EQ(text::backlog.text.back(), "300");
  EXPECT_EQ(text::backlog.sprites.size(), 251u);
}

TEST_F(Message, ShowLinesAtOnceStopsAtTheWindowsLines) {
  // The last line of the window stays free for the text that follows.
  geometry(10, 3);
  text::showLinesAtOnce(0xC0C0C0, {sj(u8"あ[CV x]い"), sj(u8"う"), sj(u8"え")});
  EXPECT_EQ(lines(), (std::vector<std::string>{reinterpret_cast<const char*>(u8"あい"),
                                                reinterpret_cast<const char*>(u8"う")}));
  EXPECT_EQ(glyph(0).countdown, 0);
  EXPECT_EQ(glyph(0).colour, 0xC0C0C0u);
}

TEST_F(Message, TheSpeakerNameIsCentredOrNot) {
  // Name area 200 wide: x = 200 / 2 - (4 bytes x 16) / 4 - 16 / 2 = 76.
  core::settings.config[600] = 200;
  auto leftInk = [] {
    const kit::Surface* s = kit::surface(message.nameImage);
    int left = 9999;
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x)
        if (s->row(y)[x] & 0xFF000000u) left = std::min(left, x);
    return left;
  };
  text::setSpeaker(sj(u8"太郎"), 0xFFFFFF);
  const int plain = leftInk();
  EXPECT_LT(plain, 8);
  core::settings.nameCentred = 1;
  text::setSpeaker(sj(u8"太郎"), 0xFFFFFF);
  EXPECT_EQ(leftInk() - plain, 76);
  text::setSpeaker("", 0xFFFFFF);
  EXPECT_EQ(message.nameState, 0);
}

// Styles at a fixed countdown, by the extent of the ink they draw.
TEST_F(Message, AppearanceStylesAtAFixedCountdown) {
  auto inkBox = [](int style, int g) {
    text::message.glyphCount = 0;
    text::clearPage();
    text::message.style = style;
    text::textLine(sj(u8"漢"), 0xFFFFFF);
    text::message.glyphs[0].countdown = g + text::message.currentStep;
    kit::setDrawTarget(kit::kBackBuffer);
    kit::clearDrawScreen();
    text::drawMessageText(0, 0, 255);
    const kit::Surface* s = kit::surface(kit::kBackBuffer);
    int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x)
        if ((s->row(y)[x] & 0xFFFFFF) != 0) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    return std::array<int, 4>{x0, y0, x1, y1};
  };
  const auto plain = inkBox(0, 0);
  ASSERT_GE(plain[2], plain[0]);
  EXPECT_EQ(inkBox(1, 0), plain);
  const auto dropped = inkBox(1, 100);  // the top rows, lower
  EXPECT_GT(dropped[1], plain[1]);
  const auto slid = inkBox(2, 100);     // the left columns cut off
  EXPECT_GT(slid[2] - slid[0], 0);
  EXPECT_LT(slid[2] - slid[0], plain[2] - plain[0]);
  const auto grown = inkBox(3, 128);  // half size
  EXPECT_LT(grown[2] - grown[0], plain[2] - plain[0]);
  for (int style = 4; style <= 6; ++style) {
    const auto big = inkBox(style, 128);
    EXPECT_GT(big[2] - big[0], plain[2] - plain[0]) << style;
  }
  EXPECT_GT(inkBox(6, 128)[2] - inkBox(6, 128)[0], inkBox(4, 128)[2] - inkBox(4, 128)[0]);
  EXPECT_EQ(inkBox(7, 0)[2], -1);  // not drawn
}

}  // namespace
}  // namespace velt::test
