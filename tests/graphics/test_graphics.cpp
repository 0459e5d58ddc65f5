// Layers, caches, composition and transitions, checked through the back buffer.
#include <gtest/gtest.h>

#include <map>

#include "core/report.h"
#include "engine/life.h"
#include "core/state.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "core/variables.h"

using namespace velt;
using namespace velt::graphics;
using core::G;
using core::S;

namespace {

// The size and fill colour of a fake image that the fixture's loader creates on request by name.
struct Picture {
  int w, h;
  uint32_t colour;  // 0xAARRGGBB
};

// Serves pictures from memory, counts loads per name to observe the image cache, and gathers
// engine reports as UTF-8. Its nested-frame hook composes a frame, so commands that run their own
// frames can finish inside a test.
class Graphics : public ::testing::Test {
 protected:
  std::map<std::string, Picture> pictures;
  std::map<std::string, int> loads;
  std::vector<std::string> reports;
  int nestedFrames = 0;
  std::vector<std::string> charDefs, bgDefs;

  void SetUp() override { start(640, 480, 640, 480); }
  void TearDown() override {
    resetGraphics();
    setReportSink(nullptr);
  }

  // The back buffer and game sizes are set apart so a test can draw a narrow game inside a wider
  // buffer. The loader returns -1 for names not in `pictures`, which the engine treats as missing.
  // Passing null prefix and body lists leaves name variants off until a test supplies them.
  void start(int backW, int backH, int gameW, int gameH) {
    engine::resetEngineLife();
    core::process.screenWidth = gameW;
    core::process.screenHeight = gameH;
    core::play.gameMode = 1;
    kit::setGraphMode(backW, backH);
    hooks = Hooks{};
    settings = Settings{};
    S(16) = 60;
    for (int i = 0; i < 5; ++i) S(170 + i) = 255;
    setImageLoader([this](const std::string& name) {
      ++loads[name];
      auto it = pictures.find(name);
      if (it == pictures.end()) return -1;
      int image = kit::createImage(it->second.w, it->second.h);
      if (kit::Surface* s = kit::surface(image))
        std::fill(s->pixels.begin(), s->pixels.end(), it->second.colour);
      return image;
    });
    setNestedFrame([this] {
      ++nestedFrames;
      composeFrame();
      return 0;
    });
    setRuleLists({&charDefs, &bgDefs, nullptr, nullptr});
    setReportSink([this](int, const std::string& text) { reports.push_back(kit::toUtf8(text)); });
  }

  // Drops alpha so tests compare RGB only.
  static uint32_t px(int x, int y) { return kit::surface(kit::kBackBuffer)->row(y)[x] & 0xFFFFFFu; }

  // Frames until the running effect lets the script go on.
  int framesUntilDone(int limit = 1000) {
    // The limit stops the loop if an effect never clears effectWait.
    int n = 0;
    while (core::play.effectWait != 0 && n < limit) {
      composeFrame();
      ++n;
    }
    return n;
  }
};

// Each case first paints SFFF, so a name that failed to change the background would leave 0xF0F0F0
// instead of the expected colour. One hex digit becomes a channel of digit times 0x10. The
// lower-case name and the five-character name are also accepted.
TEST_F(Graphics, SolidColourBackgrounds) {
  struct Case {
    const char* name;
    uint32_t rgb;
  } cases[] = {{"S000", 0x000000}, {"SF0F", 0xF000F0}, {"S0G0", 0x00FF00}, {"S0000", 0x000000}, {"s880", 0x808000}};
  for (const Case& c : cases) {
    cmdBg("SFFF", -1);
    composeFrame();
    cmdBg(c.name, -1);
    composeFrame();
    EXPECT_EQ(px(0, 0), c.rgb) << c.name;
    EXPECT_EQ(px(639, 479), c.rgb) << c.name;
  }
  EXPECT_TRUE(reports.empty());
}

// The 3x3 source placed at (-1, 2) loses its left column to clipping, and the 4x4 destination
// keeps only source rows 0 and 1. Worked red: (127 * 100 + 200 * 128) >> 8 = 38300 >> 8 = 149;
// green gives 74 and blue 49. A source of -1 makes composePicture return 1.
TEST_F(Graphics, ComposePictureAlphaRuleAndClipping) {
  int dest = kit::createImage(4, 4), src = kit::createImage(3, 3);
  std::fill(kit::surface(dest)->pixels.begin(), kit::surface(dest)->pixels.end(), 0x4D646464u);
  std::fill(kit::surface(src)->pixels.begin(), kit::surface(src)->pixels.end(), 0x80C83200u);
  ASSERT_EQ(composePicture(dest, -1, 2, src), 0);
  // ((255 - 128) * 100 + s * 128) >> 8 per channel; the destination keeps its alpha.
  uint32_t want = 0x4D000000u | (((127 * 100 + 200 * 128) >> 8) << 16) | (((127 * 100 + 50 * 128) >> 8) << 8) |
                  ((127 * 100 + 0 * 128) >> 8);
  EXPECT_EQ(kit::surface(dest)->row(2)[0], want);
  EXPECT_EQ(kit::surface(dest)->row(3)[1], want);
  EXPECT_EQ(kit::surface(dest)->row(2)[2], 0x4D646464u);  // only two source columns were left
  EXPECT_EQ(kit::surface(dest)->row(1)[0], 0x4D646464u);
  EXPECT_EQ(composePicture(dest, 0, 0, -1), 1);
  kit::deleteSurface(dest);
  kit::deleteSurface(src);
}

// Each 100-wide sprite is centred on its position: columns 150 to 249, 210 to 309 and 270 to 369.
// Column 230 is covered by left and centre, and column 290 by centre and right. Bottom alignment
// puts rows 280 to 479 on screen.
TEST_F(Graphics, ThreeLayoutSpritesLeftRightCentre) {
  pictures["A"] = {100, 200, 0xFFFF0000u};
  pictures["B"] = {100, 200, 0xFF00FF00u};
  pictures["C"] = {100, 200, 0xFF0000FFu};
  S(73) = 200, S(74) = 260, S(75) = 320;  // overlapping positions 0, 1, 2 of three sprites
  cmdBg("S000", -1);
  cmdSpr({"a", "b", "c"}, -1);
  composeFrame();
  EXPECT_EQ(px(160, 479), 0xFF0000u);  // left only
  EXPECT_EQ(px(360, 479), 0x0000FFu);  // right only
  EXPECT_EQ(px(230, 479), 0x00FF00u);  // left, centre: the centre is in front
  EXPECT_EQ(px(290, 479), 0x00FF00u);  // centre, right: the centre is in front
  EXPECT_EQ(px(230, 279), 0x000000u);  // bottom-aligned, 200 high
  EXPECT_EQ(px(230, 280), 0x00FF00u);
}

// Zoom 200 doubles the sprite around its centre (100, 475): columns 80 to 119 and rows 465 to 484,
// clipped at 479.
TEST_F(Graphics, FreeSpriteZoomedAroundItsCentre) {
  pictures["P"] = {20, 10, 0xFFFFFFFFu};
  cmdBg("S000", -1);
  cmdChar(0, "P", 100, 0);  // bottom-aligned: rows 470..479, columns 90..109
  cmdZoomSpr(0, 200);
  composeFrame();
  EXPECT_EQ(px(80, 465), 0xFFFFFFu);
  EXPECT_EQ(px(119, 474), 0xFFFFFFu);
  EXPECT_EQ(px(79, 470), 0u);
  EXPECT_EQ(px(120, 470), 0u);
  EXPECT_EQ(px(100, 464), 0u);
  // Slot 40 does not exist, so the command must not touch slot 0's zoom.
  cmdChar(40, "P", 0, 0);  // no such slot
  EXPECT_EQ(layers.sprites[0].zoom, 200);
}

// Strength 10 alternates sign as it decays, each value held for three frames. effectWait stays 1
// while shaking, and one more frame returns shakeX to 0.
TEST_F(Graphics, ShakeDecaysOverThreeFramesPerStep) {
  cmdShake(0, 10, 80);
  EXPECT_EQ(core::play.effectWait, 1);
  std::vector<int> seen;
  for (int f = 0; f < 30 && core::play.effectWait != 0; ++f) {
    composeFrame();
    seen.push_back(composer.shakeX);
  }
  std::vector<int> want;
  for (int v : {10, -8, 7, -6, 5, -3, 2, -1}) want.insert(want.end(), {v, v, v});
  EXPECT_EQ(seen, want);
  composeFrame();
  EXPECT_EQ(composer.shakeX, 0);
}

// A fade holds effectWait at 2 and sets stepStop. Worked second frame: (240 * 223 * 255 + 32512) /
// 65025 = 210, so the pixel reads 0xD2D2D2. The first frame, the second and six more make eight
// frames, and then the captured image is released.
TEST_F(Graphics, BackgroundFadeTakesEightFrames) {
  cmdBg("SFFF", -1);
  composeFrame();
  cmdBg("S000", 1);
  EXPECT_EQ(core::play.effectWait, 2);
  EXPECT_EQ(core::play.stepStop, 1);
  composeFrame();
  EXPECT_EQ(px(10, 10), 0xF0F0F0u);  // the old screen, still whole
  composeFrame();
  uint32_t v = (240 * 223 * 255 + 32512) / 65025;  // old at opacity 223 over black
  EXPECT_EQ(px(10, 10), v * 0x010101u);
  EXPECT_EQ(framesUntilDone(), 6);
  composeFrame();
  EXPECT_EQ(px(10, 10), 0u);
  EXPECT_EQ(transition.captured, -1);
}

// Each effect starts from a white screen and must end after its listed frame count. MASK1 is set
// once beforehand for the mask-driven effects.
TEST_F(Graphics, TimedFadesAndMaskFades) {
  struct Case {
    int effect;
    int frames;
  } cases[] = {{1000 / 100 + 127, 59}, {2, 16}, {3, 64}, {5, 16}, {15, 32}, {17, 20}, {11, 53}, {12, 45}, {13, 53}};
  pictures["MASK1"] = {640, 480, 0xFF808080u};
  cmdMask("MASK1");
  for (const Case& c : cases) {
    cmdBg("SFFF", -1);
    composeFrame();
    cmdBg("S000", c.effect);
    EXPECT_EQ(framesUntilDone(), c.frames) << c.effect;
  }
  cmdBg("SFFF", -1);
  composeFrame();
  cmdMfade(255, "MASK1");
  EXPECT_EQ(framesUntilDone(), 15);
  // A click ends a transition at once and resets the speed selector.
  S(11) = 2;
  cmdBg("S000", 14);
  endTransition();
  EXPECT_EQ(core::play.effectWait, 0);
  EXPECT_EQ(S(11), 0);
}

// With skipOn, a transition leaves no wait unless S(3) is set. scriptWaitsForEffect then depends
// on S(12): at 1, a wait of 3 lets the script run but a wait of 2 holds it; at 2, neither holds
// it.
TEST_F(Graphics, TransitionsSkippedOrFreeOfWait) {
  core::play.skipOn = 1;
  cmdBg("S000", 1);
  EXPECT_EQ(core::play.effectWait, 0);
  S(3) = 1;
  cmdBg("SFFF", 1);
  EXPECT_EQ(core::play.effectWait, 1);
  core::play.skipOn = 0;
  S(3) = 0;
  core::play.effectWait = 3;
  S(12) = 1;
  EXPECT_FALSE(scriptWaitsForEffect());
  core::play.effectWait = 2;
  EXPECT_TRUE(scriptWaitsForEffect());
  S(12) = 2;
  EXPECT_FALSE(scriptWaitsForEffect());
}

// cmdSpriteMove drives its 31 frames through the nested-frame hook. S(100) holds the offset in
// 1/256 pixel, starting at -100 * 256 and rising 25600 / 31 = 825 per frame to 0, while S(95) ends
// at full opacity, 255 * 256. With S(70) = 320 the 100-wide sprite's left edge is 270.
TEST_F(Graphics, InSpriteSlidesOverThirtyOneFrames) {
  pictures["A"] = {100, 200, 0xFFFF0000u};
  S(70) = 320;
  cmdBg("S000", -1);
  cmdSpr({"A"}, -1);
  std::vector<int> offsets;
  setNestedFrame([&] {
    offsets.push_back(S(100));
    composeFrame();
    return 0;
  });
  cmdSpriteMove(0, 0, 500, -100, 0);
  ASSERT_EQ(offsets.size(), 31u);
  EXPECT_EQ(offsets[0], -100 * 256);
  EXPECT_EQ(offsets[1], -100 * 256 + 25600 / 31);
  EXPECT_EQ(S(100), 0);
  EXPECT_EQ(S(95), 255 * 256);
  composeFrame();
  EXPECT_EQ(px(270, 479), 0xFF0000u);
  EXPECT_EQ(px(269, 479), 0u);
  // A late frame skips ahead.
  int calls = 0;
  // A hook returning 9 reports a late frame. The move then jumps to its end after one call, and
  // this mode leaves S(95) at 0.
  setNestedFrame([&] { return ++calls == 1 ? 9 : 0; });
  cmdSpriteMove(1, 0, 160, 50, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(S(95), 0);
}

// With origin 80, the 640-wide game fills columns 80 to 719 of the 800-wide buffer. Two frames
// check that the second compose, which may reuse a cached scene, still leaves the bars black.
TEST_F(Graphics, NarrowGameInsideBlackBars) {
  start(800, 480, 640, 480);
  composer.screenOriginX = 80;
  composer.borderBars = 1;
  cmdBg("SFFF", -1);
  for (int f = 0; f < 2; ++f) {
    composeFrame();
    EXPECT_EQ(px(79, 100), 0u);
    EXPECT_EQ(px(80, 100), 0xF0F0F0u);
    EXPECT_EQ(px(719, 100), 0xF0F0F0u);
    EXPECT_EQ(px(720, 100), 0u);
    EXPECT_EQ(px(0, 0), 0u);
  }
}

// The 51st load replaced P0, the entry at the cursor, while P1 kept its cached copy. The cache
// therefore holds 50 pictures.
TEST_F(Graphics, ImageCacheEvictsAtTheCursor) {
  for (int i = 0; i < 52; ++i) pictures["P" + std::to_string(i)] = {4, 4, 0xFF000000u};
  for (int i = 0; i < 51; ++i) ASSERT_GE(loadImageByName("P" + std::to_string(i)), 0);
  EXPECT_EQ(loads["P1"], 1);
  loadImageByName("P1");
  EXPECT_EQ(loads["P1"], 1);  // still cached
  loadImageByName("P0");
  EXPECT_EQ(loads["P0"], 2);  // the 51st picture took its place
}

// Each 1024 x 1024 image takes 4096 KB, so the cache may exceed its 40000 KB budget by at most one
// image. Setting G(64) to 1 halves the budget for the next load.
TEST_F(Graphics, ImageCacheKeepsToItsBudget) {
  for (int i = 0; i < 12; ++i) pictures["BIG" + std::to_string(i)] = {1024, 1024, 0xFF000000u};
  for (int i = 0; i < 12; ++i) {
    loadImageByName("BIG" + std::to_string(i));
    EXPECT_LE(imageCache.usedKb, 40000 + 4096);
  }
  EXPECT_LT(imageCache.count, 12);
  G(64) = 1;
  loadImageByName("BIG0");
  EXPECT_LE(imageCache.usedKb, 20000 + 4096);
}

// Loads with a tone set in S(15) reload every time instead of reusing the cache. Worked tone: grey
// (60 + 100 + 150) / 3 = 103, red 103 * 255 / 256 = 102, green 103 * 128 / 256 = 51. With S(26)
// each channel becomes 255 minus itself: 60 becomes 0xC3.
TEST_F(Graphics, ToneFilterReloadsAndTints) {
  pictures["T"] = {2, 2, 0xFF3C6496u};  // R 60, G 100, B 150
  int a = loadImageByName("T");
  EXPECT_EQ(loadImageByName("T"), a);
  EXPECT_EQ(loads["T"], 1);
  S(15) = (0 << 24) | (256 - 1) << 16 | 128 << 8 | 0;  // grey tone: red full, green half
  int b = loadImageByName("T");
  loadImageByName("T");
  EXPECT_EQ(loads["T"], 3);
  uint32_t grey = (60 + 100 + 150) / 3;
  EXPECT_EQ(kit::surface(b)->pixels[0], 0xFF000000u | (grey * 255 / 256) << 16 | (grey * 128 / 256) << 8);
  S(15) = 0;
  S(26) = 1;
  int c = loadImageByName("T");
  EXPECT_EQ(kit::surface(c)->pixels[0], 0xFFC39B69u);
}

// A missing name is reported once in upper case and leaves its layer empty, and an empty face name
// hides the face. The frame then shows only black.
TEST_F(Graphics, MissingPicturesAreReportedAndLeftOut) {
  cmdBg("SFFF", -1);
  cmdBg("nothere", -1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "GRA:NOTHERE がない");
  EXPECT_EQ(layers.bg.drawable, -1);
  cmdSpr({"gone"}, -1);
  EXPECT_EQ(layers.sprites[0].imageCount, 0);
  cmdBg("#NODEF", -1);
  EXPECT_EQ(reports.back(), "GRA:#NODEF がない");
  cmdFace("", -1);
  EXPECT_EQ(layers.face.shown, 0);
  composeFrame();
  EXPECT_EQ(px(5, 5), 0u);
}

// Parts far off-screen and an image of 3000 x 2000 must be clipped rather than crash. Part offsets
// count from the body's top-left: the sprite's left edge is 270 and its top 180. Zoom 1000 centred
// on (100, 100) sets S(150) to 2, and zoom 0 sets it to 3. The zero, negative and extreme zooms,
// and the moves aimed at entries 7 and 99, only have to return.
TEST_F(Graphics, DefinitionsWithPartsAndOddSizesDoNotCrash) {
  pictures["HUGE"] = {3000, 2000, 0xFF102030u};
  pictures["BODY"] = {100, 300, 0xFF00FF00u};
  pictures["EYES"] = {10, 10, 0xFFFF0000u};
  pictures["MOUTH"] = {5, 5, 0xFFFFFF00u};
  bgDefs = {"#ROOM", "HUGE", "EYES,5000,5000", "EYES,-20,-20", "EYES,10,20"};
  charDefs = {"#GIRL", "BODY,0,0", "EYES,45,50", "MOUTH,9999,-9999", "#OTHER"};
  cmdBg("#room", -1);
  EXPECT_EQ(layers.bg.partCount, 3);
  S(70) = 320;
  cmdSpr({"#girl"}, -1);
  EXPECT_EQ(layers.sprites[0].imageCount, 3);
  composeFrame();
  EXPECT_EQ(px(10, 20), 0xFF0000u);        // background part at its offset
  EXPECT_EQ(px(270 + 45, 180 + 50), 0xFF0000u);  // sprite part over the body
  cmdBgZoom(1000, 0, 100, 100);
  cmdBg("#room", -1);
  EXPECT_EQ(S(150), 2);
  composeFrame();
  EXPECT_EQ(px(320, 240), 0x102030u);  // image point (100, 100) at the centre, 1:1
  EXPECT_EQ(px(320 - 90, 240 - 80), 0xFE0000u);  // composed into the zoom picture: >> 8
  for (int zoom : {1, 100000000}) {
    cmdBgZoom(zoom, 0, 0, 0);
    composeFrame();
  }
  cmdBgZoom(0, 0, 0, 0);
  EXPECT_EQ(S(150), 3);
  cmdChar(1, "BODY", 0, 0);
  for (int zoom : {0, -50, 1, 2000000000}) {
    cmdZoomSpr(1, zoom);
    composeFrame();
  }
  cmdSpriteMove(0, 7, 100, 0, 0);
  cmdObjectMove(0, 99, 100, 0, 0);
}

// The scene cache must give the same pixels on repeated frames. It must also notice a change to
// S(100) that arrives without a layer command: the moved frame has to match one composed with the
// cache off.
TEST_F(Graphics, ReusedSceneMatchesAFreshOne) {
  pictures["A"] = {100, 200, 0x80FF0000u};
  pictures["O"] = {50, 50, 0xFF00FFFFu};
  S(70) = 320;
  cmdBg("S444", -1);
  cmdSpr({"A"}, -1);
  cmdObjSet(0, "O", 10, 10);
  auto frame = [] { return kit::surface(kit::kBackBuffer)->pixels; };
  composeFrame();
  auto first = frame();
  composeFrame();
  composeFrame();
  EXPECT_EQ(frame(), first);
  EXPECT_GE(composer.sceneCache, 0);
  S(100) = 10 * 256;  // a script moves the sprite without a layer command
  composeFrame();
  auto moved = frame();
  composer.sceneCacheEnabled = false;
  composeFrame();
  EXPECT_EQ(frame(), moved);
  EXPECT_NE(moved, first);
}

// The face is enabled with S(14) and placed by faceX and S(185), which is its bottom, so pixel
// (105, 395) lies inside it. Worked overlay: (240 * 128 * 255 + 32512) / 65025 = 120.
TEST_F(Graphics, ObjectsOverlayAndFace) {
  pictures["O"] = {10, 10, 0xFFFFFFFFu};
  pictures["F"] = {20, 20, 0xFF0000FFu};
  cmdBg("S000", -1);
  cmdObjSet(3, "O", 5, 5);
  cmdObj(3, {50, 60, 255});
  cmdOvr("S00F8", -1);
  S(14) = 1;
  settings.faceX = 100;
  S(185) = 400;
  cmdFace("f", -1);
  EXPECT_EQ(layers.face.shown, 1);
  composeFrame();
  // The overlay colour (0, 0, 240) at alpha 128 over black; objects of layer 2 above it.
  EXPECT_EQ(px(5, 5), (240u * 128 * 255 + 32512) / 65025);
  EXPECT_EQ(px(55, 65), 0xFFFFFFu);
  EXPECT_EQ(px(105, 395), 0x0000FFu);  // the face is drawn above the overlay
  cmdObjDel(-1);
  cmdOvr("OFF", -1);
  cmdFace("", -1);
  composeFrame();
  EXPECT_EQ(px(55, 65), 0u);
  EXPECT_EQ(px(5, 5), 0u);
  EXPECT_EQ(px(105, 395), 0u);
}

// restoreLayers rebuilds the layers from stored state, so the next frame must match the one
// composed before it.
TEST_F(Graphics, RestoreRebuildsTheSameFrame) {
  pictures["A"] = {100, 200, 0xC0FF8000u};
  pictures["O"] = {30, 30, 0xFF00FF00u};
  pictures["F"] = {20, 20, 0xFF0000FFu};
  S(70) = 200;
  S(14) = 1;
  S(185) = 300;
  cmdBg("S48C", -1);
  cmdSpr({"A"}, -1);
  cmdObjSet(1, "O", 400, 100);
  cmdOvr("S0F04", -1);
  cmdFace("F", -1);
  composeFrame();
  auto before = kit::surface(kit::kBackBuffer)->pixels;
  restoreLayers(true);
  composeFrame();
  EXPECT_EQ(kit::surface(kit::kBackBuffer)->pixels, before);
  EXPECT_EQ(layers.layoutCount, 1);
}

// The snapshot carries free sprites composed with the >> 8 loss, which turns 0xFF into 0xFE, and
// leaves layoutCount at -1. On screen the sprite stays at full colour. cmdDelChar(255) also
// removes slot 2's sprite.
TEST_F(Graphics, SnapshotHoldsFreeSpritesAndLeavesThemOnScreen) {
  pictures["P"] = {10, 10, 0xFFFF0000u};
  cmdBg("S00F", -1);
  cmdChar(2, "P", 50, 0);
  int snap = composeSnapshot();
  ASSERT_GE(snap, 0);
  EXPECT_EQ(kit::surface(snap)->row(475)[50] & 0xFFFFFFu, 0xFE0000u);
  EXPECT_EQ(kit::surface(snap)->row(10)[10] & 0xFFFFFFu, 0x0000F0u);
  EXPECT_EQ(layers.layoutCount, -1);
  composeFrame();
  EXPECT_EQ(px(50, 475), 0xFF0000u);
  cmdDelChar(255);
  composeFrame();
  EXPECT_EQ(px(50, 475), 0x0000F0u);
}

// With the movie missing, the background animation sets S(150) and S(0) to 0. The movie sequence
// then holds black for six frames, ends with movieState 0 on the seventh, and the white background
// returns on the next frame.
TEST_F(Graphics, MissingMoviesEndTheirSequences) {
  settings.animSafe = 2;
  cmdBg("SFFF", -1);
  cmdBgAnim("!nomovie", 1);
  EXPECT_EQ(S(150), 0);
  EXPECT_EQ(S(0), 0);
  endTransition();
  startMovieSequence("NOMOVIE");
  for (int f = 0; f < 6; ++f) {
    composeFrame();
    EXPECT_EQ(px(5, 5), 0u) << f;  // nothing else is drawn while the sequence waits
  }
  composeFrame();
  EXPECT_EQ(composer.movieState, 0);
  composeFrame();
  EXPECT_EQ(px(5, 5), 0xF0F0F0u);
}

// prepareName upper-cases the name. The selector in S(700) changes the KA body from A1 to A3 but
// leaves the MI name alone. S(1) = 2 turns variants off.
TEST_F(Graphics, NameVariantsFollowTheirSelectors) {
  std::vector<std::string> prefixes = {"KA", "MI"};
  std::vector<std::vector<std::string>> bodies = {{"A1", "A2", "A3"}, {"B1", "B2"}};
  setRuleLists({&charDefs, &bgDefs, &prefixes, &bodies});
  EXPECT_EQ(prepareName("#ka_a1_x"), "#KA_A1_X");  // no selector set
  S(700) = 3;
  EXPECT_EQ(prepareName("#ka_a1_x"), "#KA_A3_X");
  EXPECT_EQ(prepareName("#mi_b1"), "#MI_B1");
  S(1) = 2;  // recollections show the pictures as written
  EXPECT_EQ(prepareName("#ka_a1_x"), "#KA_A1_X");
}

}  // namespace
