// Transitions, mask generators, shake, the blocking sprite/object moves and the picture scroll.
#include <algorithm>
#include <cstdlib>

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

// Maps an effect type to a buildMask generator, or -1 for none. drawTransition blends type 14 with
// the loaded mask and the others with the generated one.
int maskGenerator(int type) {
  switch (type) {
    case 14: return 1;
    case 15: return 0;
    case 16: return 1;
    case 19: return 2;
    case 20: return 3;
    case 21: return 5;
    case 22: return 8;
    case 23: return 9;
    case 24: return 7;
    default: return -1;
  }
}

// S11 from 0 to 4 picks the step, and anything else gives 8. S11 = 3 steps by 2, so a counter of
// 255 lasts 128 frames.
int speedShift(int s11) {
  // Per-frame decrements of the types 14..16 and 19..24 by S11.
  static const int kStep[5] = {8, 16, 4, 2, 1};
  return s11 >= 0 && s11 < 5 ? kStep[s11] : 8;
}

}  // namespace

// The previous draw target is restored afterwards. If both attempts fail, captured stays -1.
void captureScreen() {
  kit::deleteSurface(transition.captured);
  int w = gameWidth(), h = gameHeight();
  int ox = composer.screenOriginX, oy = composer.screenOriginY;
  int target = kit::drawTarget();
  kit::setDrawTarget(kit::kBackBuffer);
  for (int attempt = 0; attempt < 2; ++attempt) {
    transition.captured = kit::makeScreen(w, h, false);
    if (transition.captured >= 0 && kit::getDrawScreenGraph(ox, oy, ox + w, oy + h, transition.captured) == 0) break;
    kit::deleteSurface(transition.captured);
    transition.captured = -1;
  }
  kit::setDrawTarget(target);
}

void freeTransition() {
  kit::deleteSurface(transition.captured);
  kit::deleteSurface(transition.generated);
  transition.captured = transition.generated = -1;
}

// Clears the effect wait and speed so the next transition starts from defaults.
void endTransition() {
  transition.type = 0;
  core::play.effectWait = 0;
  freeTransition();
  S(kEffectSpeed) = 0;
}

void startTransition(int effect) {
  core::Play& play = core::play;
  // Effect 4 sets the step stop and effect 0 sets the step grant. Neither captures the screen.
  if (effect == 4) {
    play.stepStop = 1;
    play.stepGrant = 0;
    return;
  }
  if (effect == 0) {
    play.stepGrant = 1;
    play.stepStop = 0;
    return;
  }
  // Skip mode or fast pictures skip the effect unless effects in skip are enabled.
  if (S(kEffectsInSkip) == 0 && (skipMode() || G(kFastPictures) != 0)) return;
  if (effect == -1 || effect < 0) return;
  // Known effects are 1–3, 5–24 and 128 and above.
  bool known = (effect >= 1 && effect <= 3) || (effect >= 5 && effect <= 24) || effect >= 128;
  if (!known) return;  // no such transition: the layer simply changes
  S(kEffectCancelled) = 0;
  captureScreen();
  play.stepGrant = 0;
  play.stepStop = 1;
  transition.total = 0;
  if (effect >= 128) {
    // Effects of 128 and above become a timed fade: 130 gives a total of 300, which drawTransition
    // lowers by 17 a frame for 18 frames.
    transition.type = 127;
    transition.counter = transition.total = (effect - 127) * 100;
  } else {
    transition.type = effect;
    // Types 11–13, 17 and 18 count up from 0; all others count down from 255.
    if (effect == 11 || effect == 12 || effect == 13 || effect == 17 || effect == 18)
      transition.counter = 0;
    else
      transition.counter = 255;
    int g = maskGenerator(effect);
    if (g >= 0) buildMask(g);
  }
  // The wait is 2 minus the effects-in-skip setting, so 2 when that setting is 0.
  play.effectWait = 2 - S(kEffectsInSkip);
}

// Policy 0 waits for any pending effect and policy 1 only for waits below 3; any other policy
// never waits.
bool scriptWaitsForEffect() {
  int policy = S(kEffectWaitPolicy), wait = core::play.effectWait;
  if (policy == 0) return wait != 0;
  if (policy == 1) return wait != 0 && wait < 3;
  return false;
}

// ---------------------------------------------------------------------------------------
// Drawing a transition
// ---------------------------------------------------------------------------------------

namespace {

// Spans of a circle of radius r by the midpoint algorithm: half[dy] = half width on row
// centre + dy and centre - dy.
void circleSpans(int r, std::vector<int>& half) {
  // -1 marks a row not yet reached by the midpoint walk.
  half.assign(static_cast<size_t>(r) + 1, -1);
  int x = r, y = 0, d = 1 - r;
  auto mark = [&half](int row, int w) {
    if (row >= 0 && row < static_cast<int>(half.size())) half[row] = std::max(half[row], w);
  };
  // Each step marks both mirrored octants and keeps the wider span. r = 2 yields half = [2, 2, 1].
  while (x >= y) {
    mark(y, x);
    mark(x, y);
    ++y;
    if (d < 0) {
      d += 2 * y + 1;
    } else {
      --x;
      d += 2 * (y - x) + 1;
    }
  }
  // Rows the walk skipped copy the width of the row above.
  for (int i = 1; i <= r; ++i)
    if (half[i] < 0) half[i] = half[i - 1];
}

// Draws the captured old screen only where it should remain: outside the circle when outside is
// true, inside it otherwise.
void drawIris(int r, bool outside) {
  int W = gameWidth(), H = gameHeight();
  int ox = composer.screenOriginX, oy = composer.screenOriginY;
  int cx = W / 2, cy = H / 2;
  int old = transition.captured;
  auto span = [&](int y, int x1, int x2) {
    x1 = std::max(x1, 0), x2 = std::min(x2, W);
    if (x2 > x1 && y >= 0 && y < H) kit::drawRectGraph(ox + x1, oy + y, x1, y, x2 - x1, 1, old, false, false);
  };
  if (r < 0) r = 0;
  int top = cy - r, bottom = cy + r;
  std::vector<int> half;
  // The radius is capped at W+H to bound the table's size.
  circleSpans(std::min(r, W + H), half);
  if (outside) {
    // Whole rows above and below the circle are copied in one call each.
    if (top > 0) kit::drawRectGraph(ox, oy, 0, 0, W, std::min(top, H), old, false, false);
    if (bottom + 1 < H)
      kit::drawRectGraph(ox, oy + std::max(bottom + 1, 0), 0, std::max(bottom + 1, 0), W,
                         H - std::max(bottom + 1, 0), old, false, false);
  }
  for (int y = std::max(top, 0); y <= std::min(bottom, H - 1); ++y) {
    int dy = std::abs(y - cy);
    // Rows beyond the table get a zero half width.
    int hw = dy < static_cast<int>(half.size()) ? half[dy] : 0;
    if (outside) {
      span(y, 0, cx - hw);
      span(y, cx + hw + 1, W);
    } else {
      span(y, cx - hw, cx + hw + 1);
    }
  }
}

}  // namespace

void drawTransition() {
  Transition& t = transition;
  // Each dropped frame advances the effect one more step, so its length in time holds.
  int k = core::process.lagFrames + 1;
  int W = gameWidth(), H = gameHeight();
  int ox = composer.screenOriginX, oy = composer.screenOriginY;
  int old = t.captured;
  int s11 = S(kEffectSpeed);
  kit::setBlendMode(kit::kBlendAlpha, 255);
  switch (t.type) {
    case 1:
    case 2:
    case 3: {
      // Types 1, 2 and 3 fade by 32, 16 and 4 a frame: type 1 ends after 8 frames. A draw error
      // ends types 1 and 3 but not type 2.
      kit::setBlendMode(kit::kBlendAlpha, std::clamp(t.counter, 0, 255));
      int r = kit::drawGraph(ox, oy, old, false);
      t.counter -= (t.type == 1 ? 32 : t.type == 2 ? 16 : 4) * k;
      if (t.counter < 0 || (r != 0 && t.type != 2)) endTransition();
      break;
    }
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: {
      // Types 5–7 blend with range 64 and types 8–10 with range 1. The step is picked by
      // (type-5)%3, so type 9 uses 8.
      int range = t.type <= 7 ? 64 : 1;
      if (t.mask >= 0) kit::drawBlendGraph(ox, oy, old, false, t.mask, std::clamp(255 - t.counter, 0, 255), range);
      static const int kStep[3] = {16, 8, 4};
      t.counter -= kStep[(t.type - 5) % 3] * k;
      if (t.counter < 0) endTransition();
      break;
    }
    case 11:
    case 12:
    case 13: {
      t.counter += k;
      int v;
      switch (s11) {
        case 1: v = 3 * t.counter; break;
        case 2: v = t.counter / 2; break;
        case 3: v = t.counter / 3; break;
        case 4: v = t.counter / 4; break;
        default: v = t.counter; break;
      }
      if (t.type == 12) {
        // Type 12 shrinks 24-row bands of the old screen, each band lagging the one above. With v
        // = 5, band 0 shows 19 rows. The effect ends once v exceeds H/24 + 24.
        if (v > H / 24 + 24) {
          endTransition();
          break;
        }
        for (int j = 0; j < H / 24; ++j) {
          int rows = std::min(24, 24 - v + j);
          if (rows > 0) kit::drawRectGraph(ox, oy + 24 * j, 0, 24 * j, W, rows, old, false, false);
        }
      } else {
        if (v > W / 32 + 32) {
          endTransition();
          break;
        }
        for (int i = 0; i < W / 32; ++i) {
          int w = std::min(32, 32 - v + i);
          if (w <= 0) continue;
          // Type 11 lays its 32-pixel columns from the left and type 13 from the right.
          int x = t.type == 11 ? 32 * i : W - w - 32 * i;
          kit::drawRectGraph(ox + x, oy, x, 0, w, H, old, false, false);
        }
      }
      break;
    }
    case 14:
    case 15:
    case 16:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24: {
      // Type 14 blends with the mask loaded by cmdMask; the others use the generated one.
      int mask = t.type == 14 ? t.mask : t.generated;
      if (mask >= 0) kit::drawBlendGraph(ox, oy, old, false, mask, std::clamp(255 - t.counter, 0, 255), 64);
      t.counter -= speedShift(s11) * k;
      if (t.counter < 0) endTransition();
      break;
    }
    case 17:
    case 18: {
      t.counter += k;
      static const int kFactor[5] = {20, 40, 10, 5, 3};
      int f = s11 >= 0 && s11 < 5 ? kFactor[s11] : 20;
      // The iris ends once its radius passes 3/5 of the width: W 800 and factor 20 give a limit of
      // 480, reached after 24 frames.
      int limit = W * 3 / 5;
      int grown = t.counter * f;
      if (grown > limit) {
        endTransition();
        break;
      }
      // Type 17 keeps the old screen outside a growing circle; type 18 keeps it inside a shrinking
      // one.
      if (t.type == 17)
        drawIris(grown, true);
      else
        drawIris(limit - grown, false);
      break;
    }
    case 126:
    case 127: {
      // A total of zero is taken as 1 so the divisions below stay defined.
      int total = t.total > 0 ? t.total : 1;
      if (t.type == 126) {
        if (t.mask >= 0)
          kit::drawBlendGraph(ox, oy, old, false, t.mask, std::clamp(255 - t.counter * 255 / total, 0, 255), 64);
      } else {
        kit::setBlendMode(kit::kBlendAlpha, std::clamp(t.counter * 255 / total, 0, 255));
        kit::drawGraph(ox, oy, old, false);
      }
      // The counter falls by 17 each frame, whatever the lag count.
      if (t.counter != 0) t.counter -= 17;
      if (t.counter <= 0) endTransition();
      break;
    }
    default: endTransition(); break;
  }
  // Opaque blending is restored so later drawing is unaffected.
  kit::setBlendMode(kit::kBlendAlpha, 255);
}

// ---------------------------------------------------------------------------------------
// Masks
// ---------------------------------------------------------------------------------------

void buildMask(int g) {
  kit::deleteSurface(transition.generated);
  int W = gameWidth(), H = gameHeight();
  transition.generated = kit::makeMask(W, H);
  kit::Surface* m = kit::surface(transition.generated);
  if (!m) return;
  // Each value becomes an opaque grey level; points outside the mask are ignored.
  auto set = [m](int x, int y, int v) {
    if (x >= 0 && y >= 0 && x < m->width && y < m->height)
      m->row(y)[x] = 0xFF000000u | static_cast<uint32_t>(v & 255) * 0x010101u;
  };
  auto block = [&](int x0, int y0, int size, int v) {
    for (int y = y0; y < y0 + size && y < H; ++y)
      for (int x = x0; x < x0 + size && x < W; ++x) set(x, y, v);
  };
  // Every pixel starts black, so anything a generator leaves unwritten stays at level 0.
  std::fill(m->pixels.begin(), m->pixels.end(), 0xFF000000u);
  switch (g) {
    case 0:
      // Rows are written in pairs from both edges. With H 480, i = 240 sets rows 240 and 239 to
      // 127, and an even H covers every row.
      for (int i = 0; i < H; i += 2)
        for (int x = 0; x < W; ++x) set(x, i, i * 255 / H), set(x, H - 1 - i, i * 255 / H);
      break;
    case 1:
      for (int i = 0; i < W; i += 2)
        for (int y = 0; y < H; ++y) set(i, y, i * 255 / W), set(W - 1 - i, y, i * 255 / W);
      break;
    case 2:
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) set(x, y, kit::randomInt(256));
      break;
    case 3:
    case 4:
    case 5: {
      // Generators 3, 4 and 5 fill blocks of 4, 16 and 64 pixels, each with one random level.
      int size = g == 3 ? 4 : g == 4 ? 16 : 64;
      for (int y = 0; y < H; y += size)
        for (int x = 0; x < W; x += size) block(x, y, size, kit::randomInt(256));
      break;
    }
    case 6:
    case 7:
      for (int y = 0; y < H; ++y) {
        int v = kit::randomInt(256);
        for (int x = 0; x < W; ++x) set(x, y, v);
      }
      break;
    case 8: {
      // Blocks of 40 pixels on diagonal i get level i*255/c, with c = (W+H)/40 diagonals.
      int c = (W + H) / 40;
      if (c <= 0) break;
      for (int i = 0; i < c; ++i)
        for (int j = 0; j < H / 40 && i - j >= 0; ++j) block((i - j) * 40, j * 40, 40, i * 255 / c);
      break;
    }
    case 9: {
      // Strips are W/255 pixels wide, at least 1, with the level taken from the strip's start: W
      // 800 gives 3-pixel strips, and x = 399 gets 124.
      int strip = W / 255 > 0 ? W / 255 : 1;
      for (int x = 0; x < W; x += strip)
        for (int xx = x; xx < x + strip && xx < W; ++xx)
          for (int y = 0; y < H; ++y) set(xx, y, x * 255 / W);
      break;
    }
    default: break;
  }
}

void cmdMakeMask(int g) { buildMask(g); }

void cmdMask(const std::string& name) {
  // The previous mask is always removed, so an empty name leaves no mask.
  kit::deleteSurface(transition.mask);
  transition.mask = -1;
  if (name.empty()) return;
  int image = hooks.loadImage ? hooks.loadImage(name) : -1;
  kit::Surface* s = kit::surface(image);
  if (!s) {
    reportMissing(name);
    return;
  }
  // The loaded picture is copied into a mask surface and then deleted.
  transition.mask = kit::makeMask(s->width, s->height);
  kit::copySurface(transition.mask, image);
  kit::deleteSurface(image);
}

void cmdMfade(int timeMs, const std::string& name) {
  // In skip mode the fade is skipped entirely.
  if (skipMode()) return;
  S(kEffectCancelled) = 0;
  captureScreen();
  cmdMask(name);
  transition.type = 126;
  transition.counter = transition.total = timeMs;
  // A time of zero or less becomes 1 so the fade ends on its first frame.
  if (timeMs <= 0) transition.counter = transition.total = 1;
  core::play.effectWait = 2 - S(kEffectsInSkip);
  core::play.stepGrant = 0;
  core::play.stepStop = 1;
}

// ---------------------------------------------------------------------------------------
// Shake
// ---------------------------------------------------------------------------------------

void cmdShake(int n, int amplitude, int duration) {
  if (n < 0 || n > 3) return;
  Composer& c = composer;
  // Shakes 0 to 3 become types 1 to 4. A zero amplitude means 10 and a zero duration 80 ms, which
  // is 8 steps; skip mode halves the steps, with at least 2.
  c.shakeType = n + 1;
  c.shakeAmplitude = amplitude == 0 ? 10 : amplitude;
  int steps = (duration == 0 ? 80 : duration) / 10;
  if (skipMode()) steps /= 2;
  c.shakeLeft = std::max(steps, 2);
  c.shakeInitial = c.shakeLeft;
  c.shakeSub = 0;
  core::play.effectWait = 1;
}

// ---------------------------------------------------------------------------------------
// Blocking moves
// ---------------------------------------------------------------------------------------

namespace {

int nestedFrame() {
  // Without the hook, one frame is composed and no lag is reported.
  if (hooks.nestedFrame) return hooks.nestedFrame();
  composeFrame();
  return 0;
}

// One frame per 16 ms, or per 64 ms in skip or fast mode: 1000 ms gives 62 or 15 frames.
int moveFrames(int timeMs) { return (skipMode() || G(kFastPictures) != 0) ? timeMs / 64 : timeMs / 16; }

}  // namespace

void cmdSpriteMove(int kind, int p, int timeMs, int x, int y) {
  if (p < 0 || p >= 5) return;
  // These references write straight into the variables the composer reads, in 8 fraction bits.
  int& offX = S(100 + p);
  int& offY = S(105 + p);
  int& opacity = S(95 + p);
  int sx, sy, ex, ey;
  // Kind 0 moves from the given offset back to 0 while fading in; other kinds move from the
  // current offset to the given one. Kind 1 fades out on the way and the rest stay opaque.
  if (kind == 0) {
    sx = x * 256, sy = y * 256, ex = 0, ey = 0;
  } else {
    sx = offX, sy = offY, ex = x * 256, ey = y * 256;
  }
  int a = moveFrames(timeMs);
  if (a > 0) {
    int dx = (ex - sx) / a, dy = (ey - sy) / a;
    core::process.lagFrames = 0;
    for (int l = 0; l < a;) {
      offX = dx * l + sx;
      offY = dy * l + sy;
      int op = kind == 0 ? (l + 1) * 255 / a : kind == 1 ? (a - l) * 255 / a : 255;
      opacity = op * 256;
      bumpGeneration();
      int lag = nestedFrame();
      // Lagged frames are skipped, so the move keeps its length in time.
      l += 1 + std::max(lag, 0);
    }
  }
  // The end point is set exactly, since the per-frame steps drop any remainder.
  offX = ex;
  offY = ey;
  opacity = (kind == 1 ? 0 : 255) * 256;
  bumpGeneration();
}

void cmdObjectMove(int kind, int slot, int timeMs, int x, int y) {
  if (slot < 0 || slot >= kObjectSlots) return;
  ObjectSlot& o = layers.objects[slot];
  int sx, sy, ex, ey;
  if (kind == 0) {
    // Kind 0 moves from the given point to the object's current position.
    sx = x, sy = y, ex = o.fields[1], ey = o.fields[2];
  } else {
    sx = o.fields[1], sy = o.fields[2], ex = x, ey = y;
  }
  int a = moveFrames(timeMs);
  if (a > 0) {
    // Positions are whole pixels; the steps keep 8 fraction bits so slow moves still move.
    int dx = (ex - sx) * 256 / a, dy = (ey - sy) * 256 / a;
    core::process.lagFrames = 0;
    for (int l = 0; l < a;) {
      // Moving 10 px over 40 frames gives a step of 64, so at frame 20 the object is 5 px along.
      o.fields[1] = (dx * l + sx * 256) / 256;
      o.fields[2] = (dy * l + sy * 256) / 256;
      o.fields[3] = kind == 0 ? (l + 1) * 255 / a : kind == 1 ? (a - l) * 255 / a : 255;
      bumpGeneration();
      int lag = nestedFrame();
      l += 1 + std::max(lag, 0);
    }
  }
  o.fields[1] = ex;
  o.fields[2] = ey;
  o.fields[3] = kind == 1 ? 0 : 255;
  bumpGeneration();
}

// ---------------------------------------------------------------------------------------
// Scroll
// ---------------------------------------------------------------------------------------

void cmdScroll(const std::string& name, int direction, int speed) {
  int pw = 0, ph = 0;
  int image = loadImageByName(name, &pw, &ph);
  // The picture is loaded before the checks. A failed load or a direction outside 0–3 does
  // nothing.
  if (image < 0 || direction < 0 || direction > 3) return;
  int W = gameWidth(), H = gameHeight();
  int ox = composer.screenOriginX, oy = composer.screenOriginY;
  if (hooks.menuState) hooks.menuState(3);
  static const int kSpeed[6] = {1, 2, 4, 8, 16, 32};
  // The speed is clamped to 0–5, giving 1 to 32 pixels a frame.
  int step = kSpeed[std::clamp(speed, 0, 5)];
  // The background becomes the screen-sized part of the picture where the scroll ends.
  int endX = direction == 3 ? std::max(pw - W, 0) : 0;
  // Direction 2 ends on the bottom part: ph 1200 and H 480 give endY 720.
  int endY = direction == 2 ? std::max(ph - H, 0) : 0;
  int part = kit::createImage(W, H);
  if (kit::Surface* d = kit::surface(part)) {
    kit::Surface* s = kit::surface(image);
    for (int y = 0; y < H && y + endY < s->height; ++y)
      for (int x = 0; x < W && x + endX < s->width; ++x) d->row(y)[x] = s->row(y + endY)[x + endX];
  }
  kit::deleteSurface(layers.bg.drawable);
  layers.bg.drawable = kit::makeDrawable(part);
  // Clearing the base makes the next setBackground build its drawable again.
  layers.bg.baseImage = -1;
  layers.bg.baseKey.clear();
  kit::deleteSurface(part);
  bumpGeneration();
  int drawable = kit::makeDrawable(image);
  int x0 = 0, y0 = 0, dx = 0, dy = 0, distance = 0;
  switch (direction) {
    // Direction 0 starts bottom-aligned and moves down until the top shows; direction 2 does the
    // reverse. Directions 1 and 3 do the same across.
    case 0: y0 = H - ph, dy = 1, distance = ph - H; break;
    case 1: x0 = W - pw, dx = 1, distance = pw - W; break;
    case 2: y0 = 0, dy = -1, distance = ph - H; break;
    default: x0 = 0, dx = -1, distance = pw - W; break;
  }
  // Any mouse button ends the scroll early. A picture no larger than the screen gives no frames.
  for (int l = 0; l < distance; l += step) {
    if (kit::mouseButtons() != 0) break;
    kit::resetDrawState();
    kit::clearDrawScreen();
    kit::drawGraph(ox + x0 + l * dx, oy + y0 + l * dy, drawable, false);
    // Each step is drawn and presented directly, without composing the other layers.
    if (hooks.present) hooks.present();
  }
  kit::deleteSurface(drawable);
  if (hooks.menuState) hooks.menuState(0);
}

}  // namespace velt::graphics
