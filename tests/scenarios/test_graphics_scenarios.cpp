// Golden frames of whole-game runs: backgrounds, layout sprites, fades, shake and sprite
// slides, built with velt-tool build-game and played headless, checked pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "support/test_support.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;

// The few dump fields these runs read: a flat scan for `"key": number`, enough for the
// top-level integers and the "vars" entries, which have unique names.
int dumpNumber(const std::string& text, const std::string& key) {
  const std::string needle = "\"" + key + "\":";
  const size_t at = text.find(needle);
  if (at == std::string::npos) return 0;  // vars leave out zeros
  return std::atoi(text.c_str() + at + needle.size());
}

// A picture the test draws into the game's source tree before building: pixel(x, y) gives
// 0xAARRGGBB.
struct Picture {
  std::string name;
  int w, h;
  std::function<uint32_t(int, int)> pixel;
};

// One fixture game under tests/scenarios/games, copied to a scratch folder, given its
// pictures, built and played with its input.txt.
class GfxGame {
 public:
  // `files` (path in the source tree -> UTF-8 text) are written over the fixture's own; a
  // game made only of them needs no fixture folder.
  GfxGame(const std::string& name, const std::vector<Picture>& pictures = {},
          const std::map<std::string, std::string>& files = {})
      : dir_("gfx_" + name), name_(name) {
    const std::string src = sourceDir() + "/tests/scenarios/games/" + name;
    if (fs::exists(src)) fs::copy(src, dir_.file("src"), fs::copy_options::recursive);
    for (const auto& [path, text] : files) {
      fs::create_directories(fs::path(dir_.file("src/" + path)).parent_path());
      writeText(dir_.file("src/" + path), text);
    }
    fs::create_directories(dir_.file("src/pictures"));
    for (const Picture& p : pictures) {
      const int image = kit::createImage(p.w, p.h);
      kit::Surface* s = kit::surface(image);
      EXPECT_NE(s, nullptr) << p.name;
      if (!s) continue;
      for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) s->row(y)[x] = p.pixel(x, y);
      EXPECT_TRUE(kit::savePng(dir_.file("src/pictures/" + p.name + ".png"), *s));
      kit::deleteSurface(image);
    }
    RunResult built = run({binDir() + "/velt-tool", "build-game", dir_.file("src"), dir_.file("game")});
    EXPECT_EQ(built.status, 0) << built.out;
  }
  ~GfxGame() {
    for (auto& [file, image] : shots_) kit::deleteSurface(image);
  }

  void play(int frames) {
    RunResult r = run({binDir() + "/velt", dir_.file("game"), "--headless", "--frames", std::to_string(frames),
                       "--input", dir_.file("src/input.txt"), "--config-dir", dir_.file("config"), "--dump-vars",
                       "V1"},
                      dir_.path());
    EXPECT_EQ(r.status, 0) << r.out;
  }

  // The colour (0xRRGGBB) at (x, y) of a shot of the composed game screen.
  uint32_t px(const std::string& shot, int x, int y) {
    auto it = shots_.find(shot);
    if (it == shots_.end()) it = shots_.emplace(shot, kit::loadPng(dir_.file(shot))).first;
    const kit::Surface* s = kit::surface(it->second);
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) {
      ADD_FAILURE() << shot << ": no pixel (" << x << ", " << y << ")";
      return 0xDEADBEEF;
    }
    return s->row(y)[x] & 0xFFFFFFu;
  }
  int size(const std::string& shot, bool height) {
    px(shot, 0, 0);
    const kit::Surface* s = kit::surface(shots_[shot]);
    return s ? (height ? s->height : s->width) : 0;
  }
  std::string file(const std::string& name) const { return dir_.file(name); }

  int dump(const std::string& file, const std::string& key) {
    const std::string text = readText(dir_.file(file));
    EXPECT_FALSE(text.empty()) << file;
    return dumpNumber(text, key);
  }

 private:
  ScratchDir dir_;
  std::string name_;
  std::map<std::string, int> shots_;
};

uint32_t grey(uint32_t v) { return v * 0x010101u; }

// The kit's alpha blend of one channel with weight w = alpha x parameter (0..65025).
uint32_t blend(uint32_t src, uint32_t dst, uint32_t w) { return (src * w + dst * (65025 - w) + 32512) / 65025; }

uint32_t solid(uint32_t argb, int, int) { return argb; }
Picture block(const std::string& name, int w, int h, uint32_t argb) {
  return {name, w, h, [argb](int x, int y) { return solid(argb, x, y); }};
}

TEST(GraphicsScenario, SolidColourBackgroundsOneAFrame) {
  GfxGame g("gfx_solid");
  g.play(4);
  struct Case {
    const char* shot;
    const char* name;
    uint32_t rgb;
  } cases[] = {{"f0.png", "SF0F", 0xF000F0}, {"f1.png", "S000", 0x000000},
               {"f2.png", "S0G0", 0x00FF00}, {"f3.png", "S0000", 0x000000}};
  for (const Case& c : cases) {
    EXPECT_EQ(g.size(c.shot, false), 640) << c.name;  // size code 0
    EXPECT_EQ(g.size(c.shot, true), 480) << c.name;
    for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {320, 240}, {639, 479}}) EXPECT_EQ(g.px(c.shot, x, y), c.rgb) << c.name;
  }
}

TEST(GraphicsScenario, ThreeLayoutSpritesLeftRightCentreInFront) {
  // Positions 0, 1, 2 of three sprites at x 200, 260, 320 (S73..S75): each 100 wide, so
  // they overlap; the order pattern 0 draws left, right, then the centre in front.
  GfxGame g("gfx_sprites", {block("A", 100, 200, 0xFFFF0000u), block("B", 100, 200, 0xFF00FF00u),
                            block("C", 100, 200, 0xFF0000FFu)});
  g.play(1);
  EXPECT_EQ(g.px("f0.png", 150, 479), 0xFF0000u);  // left only
  EXPECT_EQ(g.px("f0.png", 369, 479), 0x0000FFu);  // right only
  EXPECT_EQ(g.px("f0.png", 210, 479), 0x00FF00u);  // left and centre: the centre wins
  EXPECT_EQ(g.px("f0.png", 300, 479), 0x00FF00u);  // centre and right: the centre wins
  EXPECT_EQ(g.px("f0.png", 149, 479), 0x000000u);
  EXPECT_EQ(g.px("f0.png", 370, 479), 0x000000u);
  EXPECT_EQ(g.px("f0.png", 230, 279), 0x000000u);  // bottom-aligned: 200 high
  EXPECT_EQ(g.px("f0.png", 230, 280), 0x00FF00u);
}

TEST(GraphicsScenario, BackgroundFadeTakesEightFrames) {
  // SFFF on frame 0, then BG S000,1: the old screen at opacity 255, 223, ..., 31 over the
  // new black one on frames 1..8.
  GfxGame g("gfx_fade");
  g.play(10);
  EXPECT_EQ(g.px("f1.png", 10, 10), grey(240));
  for (int frame : {2, 5, 8}) {
    const uint32_t opacity = 255 - 32 * static_cast<uint32_t>(frame - 1);
    const std::string shot = "f" + std::to_string(frame) + ".png";
    EXPECT_EQ(g.px(shot, 10, 10), grey(blend(240, 0, opacity * 255))) << frame;
    EXPECT_EQ(g.px(shot, 639, 479), grey(blend(240, 0, opacity * 255))) << frame;
  }
  EXPECT_EQ(g.px("f2.png", 10, 10), grey(210));  // 240 x 223 / 255, rounded
  EXPECT_EQ(g.dump("d7.json", "effectWait"), 2);
  EXPECT_EQ(g.dump("d8.json", "effectWait"), 0);
  EXPECT_EQ(g.px("f9.png", 10, 10), 0u);
}

TEST(GraphicsScenario, TimedCrossFadeTakesFiftyNineFrames) {
  // BG S000,1000 is compiled as effect 137: a cross-fade of 1000 counter units, 17 a frame.
  GfxGame g("gfx_xfade");
  g.play(61);
  const uint32_t at30 = (1000 - 17 * 29) * 255 / 1000;
  EXPECT_EQ(g.px("f30.png", 100, 100), grey(blend(240, 0, at30 * 255)));
  EXPECT_EQ(g.px("f59.png", 100, 100), grey(blend(240, 0, 14 * 255 / 1000 * 255)));  // the last step
  EXPECT_EQ(g.dump("d58.json", "effectWait"), 2);
  EXPECT_EQ(g.dump("d59.json", "effectWait"), 0);
  EXPECT_EQ(g.px("f60.png", 100, 100), 0u);
}

TEST(GraphicsScenario, HorizontalShakeDecaysStepByStep) {
  // The background's red channel is its column (mod 256), so a pixel shows the scene offset.
  GfxGame g("gfx_shake", {{"RAMP", 640, 480, [](int x, int) {
                             return 0xFF000000u | static_cast<uint32_t>(x & 255) << 16 |
                                    static_cast<uint32_t>(x >> 8) << 8;
                           }}});
  g.play(26);
  const int offsets[] = {10, -8, 7, -6, 5, -3, 2, -1};
  for (int step = 0; step < 8; ++step) {
    const std::string shot = "f" + std::to_string(1 + 3 * step) + ".png";
    const int dx = offsets[step];
    EXPECT_EQ(g.px(shot, 100, 50), static_cast<uint32_t>(100 - dx) << 16) << shot;
    // The side the scene moved away from is cleared.
    const int bare = dx > 0 ? 0 : 639;
    EXPECT_EQ(g.px(shot, bare, 50), 0u) << shot;
  }
  EXPECT_EQ(g.px("f3.png", 100, 50), 90u << 16);  // a step lasts three frames
  EXPECT_EQ(g.dump("d23.json", "effectWait"), 1);
  EXPECT_EQ(g.dump("d24.json", "effectWait"), 0);
  EXPECT_EQ(g.px("f25.png", 100, 50), 100u << 16);
  EXPECT_EQ(g.dump("d25.json", "V1"), 1);  // the script went on after the shake
}

TEST(GraphicsScenario, MaskFadeVanishesInMaskOrder) {
  // The mask has three bands: 0 (x < 200), 128 (x < 400), 255. The old white screen
  // vanishes band by band over black: MFADE 255 steps the level by 17 a frame, 15 frames.
  GfxGame g("gfx_mfade", {{"MASK1", 640, 480, [](int x, int) {
                              const uint32_t m = x < 200 ? 0 : x < 400 ? 128 : 255;
                              return 0xFF000000u | m * 0x010101u;
                            }}});
  g.play(17);
  // The kit's mask rule at level L, range 64, for mask value m.
  auto shown = [](int level, int m) {
    const int edge = level * (255 + 64) / 255;
    const int c = std::clamp(m + 64 - edge, 0, 64);
    const int v = std::min(255, static_cast<int>((static_cast<int64_t>(c) * ((255 * 65536 + 63) / 64)) >> 16));
    const uint32_t a = static_cast<uint32_t>(255 * v + 127) / 255;
    return grey(blend(240, 0, a * 255));
  };
  struct Case {
    int frame;
    int x;
  } cases[] = {{1, 100}, {1, 500}, {2, 100}, {2, 300}, {9, 100}, {9, 300}, {9, 500}, {14, 300}, {14, 500}};
  for (const Case& c : cases) {
    const int level = 17 * (c.frame - 1);  // 255 - counter x 255 / 255
    const int m = c.x < 200 ? 0 : c.x < 400 ? 128 : 255;
    EXPECT_EQ(g.px("f" + std::to_string(c.frame) + ".png", c.x, 240), shown(level, m)) << c.frame << " " << c.x;
  }
  EXPECT_EQ(g.px("f2.png", 100, 240), grey(161));  // partly gone
  EXPECT_EQ(g.px("f9.png", 100, 240), 0u);         // gone
  EXPECT_EQ(g.px("f9.png", 500, 240), grey(240));  // still whole
  EXPECT_EQ(g.dump("d14.json", "effectWait"), 2);
  EXPECT_EQ(g.dump("d15.json", "effectWait"), 0);
  EXPECT_EQ(g.px("f16.png", 500, 240), 0u);
  EXPECT_EQ(g.dump("d16.json", "V1"), 1);
}

TEST(GraphicsScenario, InSpriteSlidesInOverThirtyOneFrames) {
  // One sprite at x 320 (100 wide: columns 270..369). IN_SPR 0,500,-100,0 runs 500 / 16 =
  // 31 nested frames, each presented: the offset goes from -100 pixels by 25600 / 31 (x256)
  // a frame while the opacity rises by 255 / 31.
  GfxGame g("gfx_slide", {block("A", 100, 200, 0xFFFF0000u)});
  g.play(34);
  const int step = 25600 / 31;
  for (int frame : {1, 2, 16, 17, 31}) {
    const std::string shot = "f" + std::to_string(frame) + ".png";
    const int offset = (step * (frame - 1) - 25600) / 256;  // truncated towards 0
    const int left = 270 + offset;
    const uint32_t red = blend(255, 0, static_cast<uint32_t>(frame * 255 / 31) * 255);
    EXPECT_EQ(g.px(shot, left, 479), red << 16) << shot;
    EXPECT_EQ(g.px(shot, left + 99, 300), red << 16) << shot;
    EXPECT_EQ(g.px(shot, left - 1, 479), 0u) << shot;
    EXPECT_EQ(g.px(shot, left + 100, 479), 0u) << shot;
  }
  EXPECT_EQ(g.px("f1.png", 170, 479), 0x080000u);  // 100 pixels left, opacity 8
  EXPECT_EQ(g.px("f32.png", 270, 479), 0xFF0000u);  // at rest, opaque
  EXPECT_EQ(g.px("f32.png", 269, 479), 0u);
  EXPECT_EQ(g.dump("d33.json", "V1"), 1);
}

// A script dropped on the window while a sprite slide runs its nested frames replaces the
// story only when the slide's record has ended: the new script starts at its beginning and
// is never overwritten with the old script's position.
TEST(GraphicsScenario, ScriptDroppedDuringASlideStartsCleanly) {
  GfxGame g("gfx_slide", {block("A", 100, 200, 0xFFFF0000u)},
            {{"scripts/other.s", "!V1=7\n:HOLD\n@GAME\n@GO HOLD\n"},
             {"input.txt", "5 drop other.s\n40 dump d40.json\n"}});
  g.play(41);
  const std::string dump = readText(g.file("d40.json"));
  EXPECT_NE(dump.find("\"name\": \"OTHER\""), std::string::npos) << dump;
  EXPECT_EQ(dumpNumber(dump, "gameMode"), 1) << dump;
  EXPECT_EQ(dumpNumber(dump, "V1"), 7) << dump;
}

// The script-wait policy S12 decides whether the story runs on under a transition: 0 waits
// for any effect, 1 waits for background and shake effects but not for a sprite command's,
// 2 never waits.
TEST(GraphicsScenario, WaitPolicyDecidesWhetherTheScriptRunsUnderATransition) {
  struct Case {
    int s12;
    const char* command;  // starts a transition of several frames
    int v1AtFrame2;
  };
  const Case cases[] = {{0, "@BG SFFF,1", 0}, {1, "@BG SFFF,1", 0}, {2, "@BG SFFF,1", 1},
                        {0, "@SPR A,1", 0},   {1, "@SPR A,1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.s12) + " " + c.command);
    GfxGame g("s12", {block("A", 100, 200, 0xFFFF0000u)},
              {{"scripts/_start.s", "!S70=320\n@BG S000,0\n!S12=" + std::to_string(c.s12) + "\n" + c.command +
                                        "\n!V1=1\n:HOLD\n@GAME\n@GO HOLD\n"},
               {"input.txt", "2 dump d2.json\n"}});
    g.play(3);
    EXPECT_EQ(g.dump("d2.json", "V1"), c.v1AtFrame2);
  }
}

// A 640-wide game drawn inside a wider back buffer needs the screen-mode routine to set a
// screen origin; the player has none yet, so that case is covered by the graphics unit tests.

}  // namespace
}  // namespace velt::test
