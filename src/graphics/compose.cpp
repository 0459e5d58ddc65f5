// The frame composer: the story scene with shake and zoom, the other screens, borders, snapshot.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/state.h"
#include "core/sysvars.h"
#include "graphics/graphics.h"
#include "graphics/graphics_local.h"
#include "kit/kit.h"
#include "core/variables.h"

namespace velt::graphics {

using namespace velt::core;

using core::G;
using core::S;

namespace {

// Back-to-front order of the layout positions by order pattern (S50) and sprite count.
constexpr int kOrder[6][5][5] = {
    {},
    {{0}, {0}, {0}, {0}, {0}},
    {{0, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}},
    {{0, 2, 1}, {2, 1, 0}, {0, 1, 2}, {2, 1, 0}, {0, 1, 2}},
    {{0, 3, 1, 2}, {0, 3, 2, 1}, {0, 3, 1, 2}, {3, 2, 1, 0}, {0, 1, 2, 3}},
    {{0, 4, 1, 3, 2}, {0, 4, 3, 2, 1}, {0, 4, 1, 2, 3}, {4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}},
};

// Maps the i-th draw step (back to front) of an n-sprite layout to a layout position through
// kOrder, using the order pattern in S50. A pattern outside 0..4 keeps positions in their own
// order. Example: n 3 with pattern 1 gives {2, 1, 0}, so position 2 is drawn first and position 0
// ends in front. Callers pass n 1..5 only.
int layoutOrder(int n, int i) {
  int pattern = S(kLayoutOrder);
  if (pattern < 0 || pattern >= 5) return i;
  return kOrder[n][pattern][i];
}

// Clamps to a quarter of the int range before narrowing, so a zoom product too large for an int
// becomes a far off-screen coordinate instead of wrapping.
int clampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN / 4, INT_MAX / 4)); }

void sleepFor(int ms) {
  // Without a sleep hook, or for a zero wait, nothing sleeps.
  if (hooks.sleepMs && ms > 0) hooks.sleepMs(ms);
}

// Runs once per story frame before the scene is drawn. Types 1 and 2 swing the whole scene
// horizontally or vertically, flipping sign on odd counts and shrinking linearly. Example:
// amplitude 8, initial 10, 5 counts left gives 8*5/10 = 4, negated to -4 because 5 is odd. Type 3
// is a random wobble on both axes that fades the same way. Type 4 shakes only the background, at
// full amplitude.
void updateShake() {
  Composer& c = composer;
  c.shakeX = c.shakeY = c.bgShakeX = c.bgShakeY = 0;
  int amp = c.shakeAmplitude;
  // A zero initial count is read as 1 so the fade ratio never divides by zero.
  int initial = c.shakeInitial > 0 ? c.shakeInitial : 1;
  auto wobble = [&] { return amp > 0 ? kit::randomInt(2 * amp) - amp : 0; };
  switch (c.shakeType) {
    case 1:
    case 2: {
      int v = amp * c.shakeLeft / initial;
      if (c.shakeLeft & 1) v = -v;
      (c.shakeType == 1 ? c.shakeX : c.shakeY) = v;
      break;
    }
    case 3:
      c.shakeX = wobble() * c.shakeLeft / initial;
      c.shakeY = wobble() * c.shakeLeft / initial;
      break;
    case 4:
      c.bgShakeX = wobble();
      c.bgShakeY = wobble();
      break;
    default: break;
  }
  // shakeSub makes the count fall once every three frames. When the count reaches zero the shake
  // stops and the effect wait is released, which is what ends effectWaitLoop for a shake.
  if (c.shakeType != 0 && c.shakeLeft != 0) {
    if (c.shakeSub++ >= 2) {
      c.shakeSub = 0;
      if (--c.shakeLeft <= 0) {
        c.shakeLeft = 0;
        c.shakeType = 0;
        core::play.effectWait = 0;
      }
    }
  }
}

void advanceZoom() {
  // Zoom states 2 and 3 move centre and scale by their per-frame steps, in fixed point with 8
  // fraction bits. On the last frame the centre snaps to its target so rounding in the steps
  // cannot leave it off. The scale keeps its accumulated value.
  if ((S(kZoomState) == 2 || S(kZoomState) == 3) && S(kZoomFramesLeft) != 0) {
    S(kZoomCentreX) += S(kZoomStepX);
    S(kZoomCentreY) += S(kZoomStepY);
    S(kZoomScale) += S(kZoomStepScale);
    if (--S(kZoomFramesLeft) <= 0) {
      S(kZoomFramesLeft) = 0;
      S(kZoomCentreX) = S(kZoomTargetX);
      S(kZoomCentreY) = S(kZoomTargetY);
    }
  }
}

// Draws a cache entry's drawable; a failed draw re-makes it from its name and tries once more.
void drawEntry(CacheEntry& e, int x, int y, int life) {
  // A non-zero result counts as a failed draw. life is passed on to reloadCacheEntry.
  if (kit::drawGraph(x, y, e.drawable, true) == 0) return;
  if (reloadCacheEntry(e, life)) kit::drawGraph(x, y, e.drawable, true);
}

void drawBackground(int ox, int oy) {
  Composer& c = composer;
  BgLayer& bg = layers.bg;
  int mode = S(kZoomState);
  if (mode < 2) {
    // Below state 2 the plain background and up to nine part drawables are drawn, moved by both
    // the scene shake and the background-only shake.
    int bx = ox + c.shakeX + c.bgShakeX, by = oy + c.shakeY + c.bgShakeY;
    kit::drawGraph(bx, by, bg.drawable, false);
    for (int i = 0; i < bg.partCount && i < 9; ++i) {
      int p = bg.parts[i];
      if (p < 0) continue;
      CacheEntry& e = layers.bgParts[p];
      drawEntry(e, bx + e.x, by + e.y, 9);
    }
  } else if (mode == 2 || mode == 3) {
    // Centre and scale drop their 8 fraction bits, and the scale is read in thousandths. Example:
    // centre x 400, scale 2000, half width 400, picture width 800: x1 = -400*2 + 400 = -400 and x2
    // = 400*2 + 400 = 1200. The picture is drawn 1600 wide with its point 400 at the screen
    // centre.
    int64_t cx = S(kZoomCentreX) >> 8, cy = S(kZoomCentreY) >> 8, z = S(kZoomScale) >> 8;
    int64_t pw = S(kZoomWidth), ph = S(kZoomHeight);
    int hw = gameWidth() / 2, hh = gameHeight() / 2;
    int x1 = clampInt(ox + c.shakeX + (-cx * z) / 1000 + hw);
    int y1 = clampInt(oy + c.shakeY + (-cy * z) / 1000 + hh);
    int x2 = clampInt(ox + c.shakeX + ((pw - cx) * z) / 1000 + hw);
    int y2 = clampInt(oy + c.shakeY + ((ph - cy) * z) / 1000 + hh);
    // A scale of zero or less gives an empty or inverted rectangle, which is not drawn.
    if (x2 > x1 && y2 > y1) kit::drawExtendGraph(x1, y1, x2, y2, bg.zoomDrawable, false);
  } else if (mode == 4 && bg.movie >= 0) {
    // A looping background movie that is no longer playing (state other than 1) is rewound and
    // restarted, with a safety wait of animSafe tens of milliseconds on each side of the restart.
    if (bg.movieLoop && kit::movieState(bg.movie) != 1) {
      kit::seekMovie(bg.movie, 0);
      sleepFor(10 * settings.animSafe);
      kit::playMovie(bg.movie, true, 0);
      sleepFor(10 * settings.animSafe);
    }
    kit::drawExtendGraph(ox, oy, ox + gameWidth(), oy + gameHeight(), kit::movieSurface(bg.movie), false);
  }
}

void drawOverlay(int x, int y) {
  if (layers.overlay.drawable < 0) return;
  kit::setBlendMode(kit::kBlendAlpha, 255);
  kit::drawGraph(x, y, layers.overlay.drawable, true);
}

void drawSprites(int ox, int oy) {
  Composer& c = composer;
  int n = layers.layoutCount;
  // In layout mode, positions 0..n-1 are drawn in kOrder's sequence. Opacity comes from S95..S99
  // and offsets from S100..S104 and S105..S109, all with 8 fraction bits.
  if (n >= 1 && n <= 5) {
    for (int i = 0; i < n; ++i) {
      int k = layoutOrder(n, i);
      SpriteSlot& s = layers.sprites[k];
      if (s.imageCount == 0 || s.images[0] < 0) continue;
      kit::setBlendMode(kit::kBlendAlpha, std::clamp(S(95 + k) >> 8, 0, 255));
      CacheEntry& body = layers.bodies[s.images[0]];
      // Drawing refreshes the cache lifetime: 4 for a body, 8 for a part. An entry whose lifetime
      // is 0 stays 0.
      if (body.lifetime != 0) body.lifetime = 4;
      int bx = ox + c.shakeX + s.x + S(100 + k) / 256;
      int by = oy + c.shakeY + s.y + S(105 + k) / 256;
      // When the body fails to draw, its parts are skipped too.
      if (kit::drawGraph(bx, by, body.drawable, true) != 0) continue;
      for (int j = 1; j < s.imageCount && j < 8; ++j) {
        int p = s.images[j];
        if (p < 0) continue;
        CacheEntry& part = layers.parts[p];
        if (part.lifetime != 0) part.lifetime = 8;
        drawEntry(part, bx + part.x, by + part.y, 9);
      }
    }
  } else if (n == -1) {
    // In free mode, every slot with a body is drawn at its own opacity, without parts. A non-zero
    // zoom is a percentage about the slot's centre. Example: width 200 at zoom 150 gives w 300,
    // with the left edge at centreX - 150.
    for (SpriteSlot& s : layers.sprites) {
      if (s.images[0] < 0) continue;
      kit::setBlendMode(kit::kBlendAlpha, std::clamp(s.opacity, 0, 255));
      CacheEntry& body = layers.bodies[s.images[0]];
      if (body.lifetime != 0) body.lifetime = 4;
      if (s.zoom == 0) {
        kit::drawGraph(ox + c.shakeX + s.x + s.extraX, oy + c.shakeY + s.y + s.extraY, body.drawable, true);
      } else {
        int64_t w = static_cast<int64_t>(s.width) * s.zoom / 100;
        int64_t h = static_cast<int64_t>(s.height) * s.zoom / 100;
        if (w <= 0 || h <= 0) continue;
        int64_t left = ox + c.shakeX + s.centreX - w / 2, top = oy + c.shakeY + s.centreY - h / 2;
        kit::drawExtendGraph(clampInt(left), clampInt(top), clampInt(left + w), clampInt(top + h),
                             body.drawable, true);
      }
    }
  }
}

// Lifetimes of pictures on screen are refreshed even when the scene is reused.
void touchSprites() {
  // Applies drawSprites' visibility rules and lifetimes, so a scene taken from the cache does not
  // let its pictures expire while they stay on screen.
  int n = layers.layoutCount;
  for (int i = 0; i < kSpriteSlots; ++i) {
    SpriteSlot& s = layers.sprites[i];
    bool shown = (n >= 1 && n <= 5) ? (i < n && s.imageCount != 0) : (n == -1);
    if (!shown || s.images[0] < 0) continue;
    CacheEntry& body = layers.bodies[s.images[0]];
    if (body.lifetime != 0) body.lifetime = 4;
    if (n == -1) continue;
    for (int j = 1; j < s.imageCount && j < 8; ++j)
      if (s.images[j] >= 0 && layers.parts[s.images[j]].lifetime != 0) layers.parts[s.images[j]].lifetime = 8;
  }
}

// Everything the layers below the message window depend on. Layer commands bump the
// generation; the rest is engine variables scripts may change directly.
void buildSceneKey(std::vector<int32_t>& key, int ox, int oy) {
  // Each value goes in as its low and high 32 bits so the 64-bit generation compares exactly.
  // Anything drawSceneLayers draws that is neither listed here nor covered by a generation bump
  // would let a reused scene show stale pictures.
  key.clear();
  Composer& c = composer;
  auto add = [&key](int64_t v) {
    key.push_back(static_cast<int32_t>(v));
    key.push_back(static_cast<int32_t>(v >> 32));
  };
  add(c.generation);
  add(ox), add(oy), add(gameWidth()), add(gameHeight()), add(kit::screenWidth()), add(kit::screenHeight());
  add(c.shakeX), add(c.shakeY), add(c.bgShakeX), add(c.bgShakeY);
  for (int v : {18, 50, 150, 151, 153, 154, 155, 156}) add(S(v));
  for (int v = 95; v < 110; ++v) add(S(v));
  add(layers.layoutCount);
  add(layers.overlay.drawable);
  add(layers.bg.drawable), add(layers.bg.partCount), add(layers.bg.zoomDrawable);
  for (const SpriteSlot& s : layers.sprites) {
    add(s.x), add(s.y), add(s.opacity), add(s.zoom), add(s.imageCount), add(s.extraX), add(s.extraY);
    add(s.centreX), add(s.centreY);
    for (int im : s.images) add(im);
  }
  for (const ObjectSlot& o : layers.objects)
    for (int f : o.fields) add(f);
}

bool sceneCacheable() {
  // A movie background (zoom state 4) changes every frame. Marks drawn by the hook are not in the
  // key. Either one therefore disables the cache.
  if (!composer.sceneCacheEnabled || S(kZoomState) == 4) return false;
  if (hooks.drawMarks && !(hooks.marksIdle && hooks.marksIdle())) return false;
  return true;
}

void drawSceneLayers(int ox, int oy) {
  // This order fixes the stacking. The overlay goes above the background when S(kObjectLayer) is 1
  // and above the sprites when it is 0. At 2 it is drawn later, over the message window.
  drawBackground(ox, oy);
  if (S(kObjectLayer) == 1) drawOverlay(ox + composer.shakeX, oy + composer.shakeY);
  drawObjects(1);
  if (hooks.drawMarks) hooks.drawMarks(0);
  drawSprites(ox, oy);
  if (hooks.drawMarks) hooks.drawMarks(1);
  kit::setBlendMode(kit::kBlendAlpha, 255);
  if (S(kObjectLayer) == 0) drawOverlay(ox + composer.shakeX, oy + composer.shakeY);
  drawObjects(2);
}

// The story scene; false when the frame ends after it (in-window scroll-back).
bool drawStoryScene() {
  int ox = composer.screenOriginX, oy = composer.screenOriginY;
  // Shake and zoom advance before the key is built, so a running shake or zoom changes the key
  // every frame and the scene is not reused.
  updateShake();
  advanceZoom();
  Composer& c = composer;
  bool reused = false;
  if (sceneCacheable()) {
    std::vector<int32_t> key;
    buildSceneKey(key, ox, oy);
    int cw = 0, ch = 0, bw = 0, bh = 0;
    const bool cached = kit::surfaceSize(c.sceneCache, cw, ch);
    const bool back = kit::surfaceSize(kit::kBackBuffer, bw, bh);
    bool sameSize = cached && back && cw == bw && ch == bh;
    // Reuse needs both a matching key and a kept surface the size of the back buffer.
    if (key == c.sceneKey && sameSize) {
      // The kept scene covers the whole back buffer, so the frame's clear is not needed.
      kit::copySurface(kit::kBackBuffer, c.sceneCache);
      touchSprites();
      reused = true;
    } else {
      kit::clearDrawScreen();
      drawSceneLayers(ox, oy);
      // The second frame in a row with the same key keeps the scene for the frames after.
      if (key == c.sceneKey && back) {
        if (!sameSize) {
          kit::deleteSurface(c.sceneCache);
          c.sceneCache = kit::createImage(bw, bh);
        }
        kit::copySurface(c.sceneCache, kit::kBackBuffer);
      } else {
        kit::deleteSurface(c.sceneCache);
        c.sceneCache = -1;
      }
      c.sceneKey = std::move(key);
    }
  } else {
    c.sceneKey.clear();
    kit::clearDrawScreen();
    drawSceneLayers(ox, oy);
  }
  (void)reused;
  // sysScreen 2 leaves out the window, the layer-3 objects and the choices. Without a window hook,
  // the face is drawn alone when S(kWindowShown) is set.
  if (core::play.sysScreen != 2) {
    if (hooks.drawMessageWindow) {
      hooks.drawMessageWindow(ox, oy);
    } else if (S(kWindowShown) != 0) {
      drawFace(ox, oy);
    }
    kit::setBlendMode(kit::kBlendAlpha, 255);
    drawObjects(3);
    if (S(kObjectLayer) == 2) drawOverlay(ox, oy);
    // sysScreen 3 ends the frame here. Choices are skipped, and composeDraws then adds no system
    // screen, menu or transition.
    if (core::play.sysScreen == 3) return false;
    if (core::play.gameMode == 2 && hooks.drawChoices) hooks.drawChoices(ox, oy);
  }
  return true;
}

// The full-screen movie sequence; true when the frame ends after it.
void advanceMovieSequence() {
  // Runs one step per frame. Each wait decrements before testing, so a counter of N waits N+1
  // frames; with animSafe 10, startMovieSequence's 30 means 31 frames before opening. A failed
  // open ends the sequence at once. After playback stops, the movie is paused, then deleted after
  // a wait, and its file is removed after a last wait, which also clears S(kMovieNoStop).
  Composer& c = composer;
  int w = settings.animSafe;
  switch (c.movieState) {
    case 1:
      if (--c.movieCounter >= 0) return;
      c.movieHandle = hooks.openMovie ? hooks.openMovie(c.movieName) : -1;
      if (c.movieHandle < 0) {
        c.movieState = 0;
        return;
      }
      c.movieState = 2;
      c.movieCounter = 5 * w;
      kit::setMovieVolume(c.movieHandle, c.movieVolume);
      return;
    case 2:
      if (--c.movieCounter >= 0) return;
      kit::playMovie(c.movieHandle, false, 0);
      c.movieState = 3;
      break;
    case 3:
      if (kit::movieState(c.movieHandle) != 1) c.movieState = 4;
      break;
    case 4:
      kit::pauseMovie(c.movieHandle);
      c.movieState = 5;
      c.movieCounter = 3 * w;
      break;
    case 5:
      if (--c.movieCounter < 0) {
        kit::deleteMovie(c.movieHandle);
        c.movieHandle = -1;
        c.movieState = 6;
        c.movieCounter = 5 * w;
      }
      break;
    case 6:
      if (--c.movieCounter < 0) {
        if (hooks.removeMovieFile) hooks.removeMovieFile();
        c.movieState = 0;
        S(kMovieNoStop) = 0;
      }
      break;
    default: c.movieState = 0; break;
  }
  // The movie surface fills the game area from the back buffer's top-left, not from the screen
  // origin, while a handle is open.
  if (c.movieHandle >= 0)
    kit::drawExtendGraph(0, 0, gameWidth(), gameHeight(), kit::movieSurface(c.movieHandle), false);
}

void drawBorders() {
  Composer& c = composer;
  int bw = kit::screenWidth(), bh = kit::screenHeight();
  kit::setBlendMode(kit::kBlendAlpha, 255);
  // Bit 1 puts black bars of width screenOriginX at the left and right. Bit 2 puts bars of height
  // screenOriginY at the top and bottom.
  if (c.borderBars & 1) {
    kit::drawBox(0, 0, c.screenOriginX, bh, 0xFF000000u, true);
    kit::drawBox(bw - c.screenOriginX, 0, bw, bh, 0xFF000000u, true);
  }
  if (c.borderBars & 2) {
    kit::drawBox(0, 0, bw, c.screenOriginY, 0xFF000000u, true);
    kit::drawBox(0, bh - c.screenOriginY, bw, bh, 0xFF000000u, true);
  }
}

}  // namespace

int gameWidth() { return core::process.screenWidth; }
int gameHeight() { return core::process.screenHeight; }
bool skipMode() { return core::play.skipOn != 0; }

void startMovieSequence(const std::string& name) {
  composer.movieName = name;
  composer.movieState = 1;
  // The counter is the delay in frames before the movie is opened.
  composer.movieCounter = 3 * settings.animSafe;
}

void drawObjects(int layer) {
  // Only layers 1 and 2 follow the shake; layer 3 is drawn with the message window and stays
  // still. Objects are placed from the screen origin, each with its own opacity clamped to 0..255.
  bool shaken = layer != 3;
  for (ObjectSlot& o : layers.objects) {
    if (o.fields[0] != layer || o.drawable < 0) continue;
    kit::setBlendMode(kit::kBlendAlpha, std::clamp(o.fields[3], 0, 255));
    int x = composer.screenOriginX + o.fields[1] + (shaken ? composer.shakeX : 0);
    int y = composer.screenOriginY + o.fields[2] + (shaken ? composer.shakeY : 0);
    kit::drawGraph(x, y, o.drawable, true);
  }
  kit::setBlendMode(kit::kBlendAlpha, 255);
}

void drawFace(int ox, int oy) {
  const FaceLayer& f = layers.face;
  if (f.shown == 0) return;
  int x = ox + composer.shakeX + f.x, y = oy + composer.shakeY + f.y;
  kit::drawGraph(x, y, f.drawable, true);
  // With shown 2, the part is drawn at its offset from the face.
  if (f.shown == 2) kit::drawGraph(x + f.partX, y + f.partY, f.partDrawable, true);
}

void composeDraws();

int composeFrame() {
  // A frame that draws just what the last one drew leaves the back buffer as it stands.
  kit::beginFrame();
  composeDraws();
  kit::endFrame();
  return 0;
}

// Everything the frame draws, in its order.
void composeDraws() {
  kit::resetDrawState();
  kit::setBlendMode(kit::kBlendAlpha, 255);
  const core::Play& play = core::play;
  // The story scene clears the screen itself (or overwrites it with the kept scene).
  bool story = composer.movieState == 0 && play.sysScreen != 7 &&
               !(play.gameMode == 3 || play.gameMode == 4 || play.gameMode == 5 || play.gameMode == 7 ||
                 play.gameMode == 8 || play.gameMode == 9 || play.gameMode == 10);
  // The movie, sysScreen 7 and these modes draw onto a cleared screen. The story scene clears the
  // screen or overwrites it itself.
  if (!story) kit::clearDrawScreen();
  // Framed frames get system screens 2, 4 and 5, the system menu and a running transition on top.
  // The movie, sysScreen 7, modes 7 and 8, and a story scene that ended early go without them.
  // Mode 4 draws nothing of its own but stays framed.
  bool framed = true;
  if (composer.movieState != 0) {
    advanceMovieSequence();
    framed = false;
  } else if (play.sysScreen == 7) {
    if (hooks.drawSysScreen) hooks.drawSysScreen(7);
    framed = false;
  } else {
    switch (play.gameMode) {
      case 3:
      case 5:
      case 9:
      case 10:
        if (hooks.drawModeScreen) hooks.drawModeScreen(play.gameMode);
        break;
      case 4: break;
      case 7:
        if (hooks.drawModeScreen) hooks.drawModeScreen(7);
        framed = false;
        break;
      case 8: framed = false; break;
      default: framed = drawStoryScene(); break;
    }
  }
  if (framed) {
    if ((play.sysScreen == 2 || play.sysScreen == 4 || play.sysScreen == 5) && hooks.drawSysScreen)
      hooks.drawSysScreen(play.sysScreen);
    if (hooks.drawSystemMenu) hooks.drawSystemMenu();
    if (transition.type != 0) drawTransition();
    kit::setBlendMode(kit::kBlendAlpha, 255);
  }
  // Borders are drawn last on every frame, over everything, and lagFrames is then reset.
  drawBorders();
  core::process.lagFrames = 0;
}

void effectWaitLoop() {
  // Repeats whole frames until a shake or a transition clears effectWait. Each frame updates
  // sound, composes, presents through the hook and is counted.
  while (core::play.effectWait != 0) {
    // A wait with no effect behind it would never end.
    if (transition.type == 0 && composer.shakeType == 0) {
      core::play.effectWait = 0;
      break;
    }
    if (hooks.soundUpdate) hooks.soundUpdate();
    composeFrame();
    if (hooks.present) hooks.present();
    ++core::process.frameCount;
  }
}

// ---------------------------------------------------------------------------------------
// Snapshot
// ---------------------------------------------------------------------------------------

namespace {

// Copies the overlapping top-left rectangle row by row, at 4 bytes a pixel. An invalid handle on
// either side copies nothing.
void copyAt(int dest, int src) {
  kit::Surface* d = kit::surface(dest);
  kit::Surface* s = kit::surface(src);
  if (!d || !s) return;
  int w = std::min(d->width, s->width), h = std::min(d->height, s->height);
  for (int y = 0; y < h; ++y) std::memcpy(d->row(y), s->row(y), static_cast<size_t>(w) * 4);
}

void fillSolid(int image, uint32_t colour) {
  if (kit::Surface* s = kit::surface(image)) std::fill(s->pixels.begin(), s->pixels.end(), colour);
}

// Turns one upper-case hex digit into an 8-bit channel by multiplying by 16: '8' gives 128 and 'F'
// gives 240. Any other character, lower-case letters included, gives 255.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return (c - '0') * 16;
  if (c >= 'A' && c <= 'F') return (c - 'A' + 10) * 16;
  return 255;
}

// Rebuilds the sprites from their named pictures in the image cache, not from drawables, and
// without shake. Layout mode adds parts and the S100..S109 offsets. Free mode uses extraX and
// extraY and applies neither parts nor zoom.
void snapshotSprites(int image) {
  int n = layers.layoutCount;
  auto composeSlot = [image](const SpriteSlot& s, int x, int y, bool parts) {
    if (s.images[0] < 0) return;
    int body = loadImageByName(layers.bodies[s.images[0]].name);
    // A body that cannot be loaded or composed skips the slot's parts.
    if (body < 0 || composePicture(image, x, y, body) != 0) return;
    if (!parts) return;
    for (int j = 1; j < s.imageCount && j < 8; ++j) {
      if (s.images[j] < 0) continue;
      const CacheEntry& e = layers.parts[s.images[j]];
      composePicture(image, x + e.x, y + e.y, loadImageByName(e.name));
    }
  };
  if (n >= 1 && n <= 5) {
    for (int i = 0; i < n; ++i) {
      int k = layoutOrder(n, i);
      const SpriteSlot& s = layers.sprites[k];
      if (s.imageCount == 0) continue;
      composeSlot(s, s.x + S(100 + k) / 256, s.y + S(105 + k) / 256, true);
    }
  } else if (n == -1) {
    for (const SpriteSlot& s : layers.sprites) composeSlot(s, s.x + s.extraX, s.y + s.extraY, false);
  }
}

void snapshotObjects(int image, int layer) {
  for (const ObjectSlot& o : layers.objects) {
    // Objects are taken by name, so an object without a name is left out even when it has a
    // drawable.
    if (o.fields[0] != layer || o.name.empty()) continue;
    composePicture(image, o.fields[1], o.fields[2], loadImageByName(o.name));
  }
}

}  // namespace

int composeSnapshot() {
  // Each call frees the previous snapshot, and the composer keeps the new one until the next call.
  kit::deleteSurface(composer.snapshot);
  int image = kit::createImage(gameWidth(), gameHeight());
  composer.snapshot = image;
  if (image < 0) return -1;
  // The mode hook may fill the image itself, and then nothing else is composed.
  if (hooks.snapshotMode && hooks.snapshotMode(image)) return image;
  std::string bgName = prepareName(layers.bg.name);
  // A "#" background is a rule definition. Its first line is the base picture, copied in. Up to
  // nine further lines are parts placed at their x, y. Parts come through the loader hook, outside
  // the image cache, so each is freed once composed.
  if (!bgName.empty() && bgName[0] == '#') {
    std::vector<std::string> lines;
    if (findDefinition(ruleLists().bgDefs, bgName, lines) && !lines.empty()) {
      std::string name;
      int x = 0, y = 0;
      splitImageLine(lines[0], name, x, y);
      copyAt(image, loadImageByName(name));
      for (size_t i = 1; i < lines.size() && i < 10; ++i) {
        splitImageLine(lines[i], name, x, y);
        int part = hooks.loadImage ? hooks.loadImage(name) : -1;
        composePicture(image, x, y, part);
        kit::deleteSurface(part);
      }
    }
  } else if ((bgName.size() == 4 || bgName.size() == 5) && bgName[0] == 'S') {
    // Upper-case "S" names of four or five characters are opaque solid colours from the three hex
    // digits after the S. Example: "S8F0" gives red 128, green 240, blue 0.
    fillSolid(image, 0xFF000000u | static_cast<uint32_t>(hexValue(bgName[1])) << 16 |
                         static_cast<uint32_t>(hexValue(bgName[2])) << 8 | static_cast<uint32_t>(hexValue(bgName[3])));
  } else if (!bgName.empty()) {
    copyAt(image, loadImageByName(bgName));
  }
  const std::string& ovr = layers.overlay.name;
  if (layers.overlay.drawable >= 0 && !ovr.empty()) {
    // A five-character overlay name starting with S or s is a solid colour whose fourth digit is
    // alpha: "S0008" is black at alpha 128. The overlay is composed below the layer-1 objects
    // whatever S(kObjectLayer) says, and only while it has a drawable.
    if (ovr.size() == 5 && (ovr[0] == 'S' || ovr[0] == 's')) {
      int solid = kit::createImage(gameWidth(), gameHeight());
      fillSolid(solid, static_cast<uint32_t>(hexValue(ovr[4])) << 24 | static_cast<uint32_t>(hexValue(ovr[1])) << 16 |
                           static_cast<uint32_t>(hexValue(ovr[2])) << 8 | static_cast<uint32_t>(hexValue(ovr[3])));
      composePicture(image, 0, 0, solid);
      kit::deleteSurface(solid);
    } else {
      composePicture(image, 0, 0, loadImageByName(ovr));
    }
  }
  snapshotObjects(image, 1);
  // The sprites are composed from their pictures as they stand: re-placing them would take
  // free-mode sprites off the screen.
  snapshotSprites(image);
  // The window and name box come from the hook, then the face and its part, then the layer-2
  // objects on top. Layer-3 objects never enter the snapshot.
  if (hooks.snapshotWindow) hooks.snapshotWindow(image);
  if (layers.face.shown != 0) {
    composePicture(image, layers.face.x, layers.face.y, layers.face.image);
    if (layers.face.shown == 2)
      composePicture(image, layers.face.x + layers.face.partX, layers.face.y + layers.face.partY,
                     layers.face.partImage);
  }
  snapshotObjects(image, 2);
  return image;
}

}  // namespace velt::graphics
