// The layer commands: background, sprites, face, objects, overlay, zoom, movie; restore.
#include <algorithm>
#include <climits>

#include "core/report.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "graphics/graphics.h"
#include "graphics/graphics_local.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "core/variables.h"

namespace velt::graphics {

using namespace velt::core;

using core::G;
using core::S;

namespace {

// Start of each layout size's run in the per-position X (S70…) and Y (S55…) tables, indexed by
// sprite count n. Three sprites use entries 3, 4 and 5; five use 10 to 14. The runs of layouts
// with 1 to 5 sprites therefore never overlap.
constexpr int kLayoutStart[6] = {0, 0, 1, 3, 6, 10};

// Does nothing without a sleep hook or for a time of zero or less, so an animSafe of 0 adds no
// delay.
void sleepFor(int ms) {
  if (hooks.sleepMs && ms > 0) hooks.sleepMs(ms);
}

// Vertical offset of a sprite body of height h by the placement setting.
int placeVertically(int h) {
  // Mode 0 puts the body's bottom on the screen bottom and mode 1 puts its top at 0. Any other
  // mode lifts the scaled height above baseLine: baseLine 600, h 400 and scalePercent 50 give 600
  // - 200 = 400.
  switch (settings.placementMode) {
    case 0: return gameHeight() - h;
    case 1: return 0;
    default: return settings.baseLine - h * settings.scalePercent / 100;
  }
}

// Turns one hex digit into a full colour channel by multiplying by 16, so 'F' gives 240 and '8'
// gives 128. Only uppercase A–F are matched; lowercase letters and any other character give 255.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return (c - '0') * 16;
  if (c >= 'A' && c <= 'F') return (c - 'A' + 10) * 16;
  return 255;
}

// A screen-sized picture of one colour (0xAARRGGBB).
int solidPicture(uint32_t colour) {
  return kit::createImage(gameWidth(), gameHeight(), colour);
}

// Both handles go back to -1 so a later delete or size check sees no composite.
void deleteZoomPicture() {
  BgLayer& bg = layers.bg;
  kit::deleteSurface(bg.zoomDrawable);
  kit::deleteSurface(bg.zoomImage);
  bg.zoomDrawable = bg.zoomImage = -1;
}

// Resetting each entry clears its name as well as its image, so zoomSource can never match a
// deleted picture.
void emptyZoomSources() {
  for (ZoomSource& z : layers.bg.zoomSources) {
    kit::deleteSurface(z.image);
    z = ZoomSource{};
  }
}

// The zoom source for a definition's base line when the zoom is already shown: the four
// most recent pictures are kept so paging through variants of one scene stays cheap.
int zoomSource(const std::string& name) {
  // The cache is kept in most-recent-first order. A hit at index 2 of [A,B,C,D] rotates it to the
  // front, giving [C,A,B,D].
  ZoomSource* zs = layers.bg.zoomSources;
  for (int i = 0; i < kZoomSourceCacheSize; ++i) {
    if (zs[i].image >= 0 && zs[i].name == name) {
      std::rotate(zs, zs + i, zs + i + 1);
      return zs[0].image;
    }
  }
  int w = 0, h = 0;
  int image = loadImageByName(name, &w, &h);
  if (image < 0) return -1;
  // On a miss the least recent picture is deleted, and its slot is rotated to the front for the
  // new entry: [A,B,C,D] becomes [new,A,B,C].
  kit::deleteSurface(zs[kZoomSourceCacheSize - 1].image);
  std::rotate(zs, zs + kZoomSourceCacheSize - 1, zs + kZoomSourceCacheSize);
  zs[0] = ZoomSource{};
  zs[0].name = name;
  zs[0].width = w;
  zs[0].height = h;
  // The cache holds its own copy of the loaded picture, sized from the load.
  zs[0].image = kit::createImage(w, h);
  kit::copySurface(zs[0].image, image);
  return zs[0].image;
}

// Builds the composite zoom picture from `base` and the current part list.
void setUpZoom(int base) {
  BgLayer& bg = layers.bg;
  // State 2 marks the zoom as shown. A base with no size drops to state 3, which setBackground and
  // cmdBgZoom treat as a zoom to tear down.
  S(kZoomState) = 2;
  int w = 0, h = 0;
  if (!kit::surfaceSize(base, w, h)) {
    S(kZoomState) = 3;
    return;
  }
  // A centre of (0,0) counts as unset, so the picture's centre is used in 8 fraction bits: a
  // 640×480 base gives 320*256 and 240*256.
  if (S(kZoomCentreX) == 0 && S(kZoomCentreY) == 0) {
    S(kZoomCentreX) = w / 2 * 256;
    S(kZoomCentreY) = h / 2 * 256;
  }
  S(kZoomWidth) = w;
  S(kZoomHeight) = h;
  // Zero frames left stops any zoom animation that was running against the old picture.
  S(kZoomFramesLeft) = 0;
  int ow = 0, oh = 0;
  // The composite is kept when its size matches the base and recreated otherwise.
  if (!kit::surfaceSize(bg.zoomImage, ow, oh) || ow != w || oh != h) {
    kit::deleteSurface(bg.zoomImage);
    bg.zoomImage = kit::createImage(w, h);
  }
  kit::copySurface(bg.zoomImage, base);
  // Parts whose picture failed to load are held as -1 and skipped.
  for (int i = 0; i < bg.partCount; ++i) {
    int p = bg.parts[i];
    if (p < 0) continue;
    const CacheEntry& e = layers.bgParts[p];
    // Parts lying partly outside the picture are clipped rather than written past it.
    composePicture(bg.zoomImage, e.x, e.y, e.image >= 0 ? e.image : -1);
  }
  // The drawable is made after composing, so it includes every part drawn above.
  kit::deleteSurface(bg.zoomDrawable);
  bg.zoomDrawable = kit::makeDrawable(bg.zoomImage);
  bumpGeneration();
}

void setBackground(const std::string& given, int effect) {
  BgLayer& bg = layers.bg;
  // The name is stored even when empty, and restoreLayers replays whatever is stored here.
  bg.name = given;
  if (given.empty()) return;
  // Forgets the base before the solid picture is deleted, so baseImage never keeps a freed handle.
  if (bg.baseImage == bg.solidImage) bg.baseImage = -1;
  kit::deleteSurface(bg.solidImage);
  bg.solidImage = -1;
  std::string name = prepareName(given);
  if (hooks.markSeen) hooks.markSeen(name);
  // State 4 means a background movie is playing; cmdBgAnim("") stops it and sets the state back to
  // 0 before zoomShown is read.
  if (S(kZoomState) == 4) cmdBgAnim("", -1);
  bool zoomShown = S(kZoomState) == 2;

  int base = -1;
  std::string baseKey = name;
  bool definition = false;
  std::vector<std::string> partLines;
  // A name of four or five characters starting with S is a solid colour read from characters 1 to
  // 3. "S0F8" gives 0xFF00F080 (red 0, green 240, blue 128, opaque). Any fifth character is
  // ignored here.
  if ((name.size() == 4 || name.size() == 5) && name[0] == 'S') {
    uint32_t colour = 0xFF000000u | static_cast<uint32_t>(hexDigit(name[1])) << 16 |
                      static_cast<uint32_t>(hexDigit(name[2])) << 8 | static_cast<uint32_t>(hexDigit(name[3]));
    bg.solidImage = solidPicture(colour);
    base = bg.solidImage;
  } else if (!name.empty() && name[0] == '#') {
    std::vector<std::string> lines;
    if (!findDefinition(ruleLists().bgDefs, name, lines) || lines.empty()) {
      reportMissing(name);
      return;
    }
    definition = true;
    std::string image;
    int x = 0, y = 0;
    splitImageLine(lines[0], image, x, y);
    // The key is the base picture's name, so two definitions drawn on the same picture keep the
    // current base.
    baseKey = image;
    // While the zoom is shown, the base comes through the four-entry zoom source cache.
    base = zoomShown ? zoomSource(image) : loadImageByName(image);
    partLines.assign(lines.begin() + 1, lines.begin() + std::min<size_t>(lines.size(), 10));
  } else {
    base = loadImageByName(name);
  }

  // Handles are reused once freed, so the picture's name decides as well.
  bool changed = base != bg.baseImage || baseKey != bg.baseKey || S(kFilterTone) != 0 || S(kFilterNegative) != 0 ||
                 base == bg.solidImage;
  // Any tone or negative filter forces a rebuild. A solid colour does too, because its picture was
  // just recreated.
  if (changed) {
    // Cached parts are dropped along with the old base so they are reloaded for the new one.
    emptyBgPartCache();
    kit::deleteSurface(bg.drawable);
    bg.drawable = base >= 0 ? kit::makeDrawable(base) : -1;
    bg.baseImage = base;
    bg.baseKey = baseKey;
    bumpGeneration();
  }
  // The part list is emptied on every call, so a plain picture never shows parts left over from an
  // earlier definition.
  bg.partCount = 0;
  std::fill(std::begin(bg.parts), std::end(bg.parts), -1);
  if (definition) {
    for (const std::string& line : partLines) {
      std::string image;
      int x = 0, y = 0;
      splitImageLine(line, image, x, y);
      int index = bgPartCache(image);
      // A part that fails to load still takes a list slot, as -1.
      if (index >= 0) {
        layers.bgParts[index].x = x;
        layers.bgParts[index].y = y;
      }
      bg.parts[bg.partCount++] = index;
    }
    bumpGeneration();
  }
  // Without a base no composite can be built, so a pending (1) or shown (2) zoom is marked for
  // teardown.
  if (base < 0 && (S(kZoomState) == 1 || S(kZoomState) == 2)) S(kZoomState) = 3;
  // State 1, set by cmdBgZoom, or state 2 builds the composite. State 3 deletes it and returns to
  // 0.
  if (S(kZoomState) == 1 || S(kZoomState) == 2) {
    setUpZoom(base);
  } else if (S(kZoomState) == 3) {
    deleteZoomPicture();
    S(kZoomState) = 0;
  }
  startTransition(effect);
}

// Places one layout position from a prepared name.
void placeLayoutSprite(int q, int n, const std::string& name) {
  SpriteSlot& s = layers.sprites[q];
  // "-" leaves this position exactly as it was, name and pictures included.
  if (name == "-") return;
  s.name = name;
  std::fill(std::begin(s.images), std::end(s.images), -1);
  if (name.empty()) {
    s.imageCount = 0;
    return;
  }
  // The position comes from layout n's run: n=2, q=1 reads S(72) and S(57).
  int px = S(70 + kLayoutStart[n] + q), py = S(55 + kLayoutStart[n] + q);
  s.opacity = 255;
  s.zoom = 0;
  // The position's opacity (S95+q, 8 fraction bits) restarts from the value set with cmdSetSpr's A
  // mode. The offsets that cmdSpriteMove animates (S100+q, S105+q) are cleared.
  S(95 + q) = S(170 + q) * 256;
  S(100 + q) = S(105 + q) = 0;
  s.imageCount = 1;
  s.extraX = s.extraY = 0;
  if (name[0] == '#') {
    std::vector<std::string> lines;
    if (!findDefinition(ruleLists().charDefs, name, lines) || lines.empty()) {
      reportMissing(name);
      s.imageCount = 0;
      return;
    }
    std::string image;
    int dx = 0, dy = 0;
    // The first definition line gives the body picture and its offset from the layout position.
    splitImageLine(lines[0], image, dx, dy);
    int body = spriteBodyCache(image);
    if (body < 0) {
      s.imageCount = 0;
      return;
    }
    const CacheEntry& b = layers.bodies[body];
    s.images[0] = body;
    s.width = b.width;
    s.height = b.height;
    s.halfWidth = b.width / 2;
    s.centreX = px + dx;
    // The body is centred on the offset position: px 320, dx 0 and width 200 give x 220.
    s.x = px + dx - b.width / 2;
    s.vOffset = placeVertically(b.height);
    s.y = py + dy + s.vOffset;
    s.centreY = s.y + b.height / 2;
    // At most six part lines are read, so a slot holds up to seven images. Failed parts count too,
    // as -1.
    for (size_t j = 1; j < lines.size() && j < 7; ++j) {
      int x = 0, y = 0;
      splitImageLine(lines[j], image, x, y);
      int part = spritePartCache(image);
      if (part >= 0) {
        layers.parts[part].x = x;
        layers.parts[part].y = y;
      }
      s.images[s.imageCount++] = part;
    }
    return;
  }
  int body = spriteBodyCache(name);
  if (body < 0) {
    s.imageCount = 0;
    return;
  }
  const CacheEntry& b = layers.bodies[body];
  s.images[0] = body;
  s.width = b.width;
  s.height = b.height;
  s.halfWidth = b.width / 2;
  s.centreX = px;
  s.x = px - s.halfWidth;
  s.vOffset = placeVertically(b.height);
  s.centreY = s.vOffset + b.height / 2;
  s.y = s.vOffset;
}

// The slots lose their pictures with the caches: an index left behind would show whatever
// picture takes that cache entry next.
void dropSlotPictures() {
  // Only pictures and counts are cleared; the names stay.
  for (SpriteSlot& s : layers.sprites) {
    std::fill(std::begin(s.images), std::end(s.images), -1);
    s.imageCount = 0;
  }
}

// Leaving free placement (layoutCount -1, set by cmdChar) for a layout. Unlike cmdClrs, it starts
// no transition.
void clearFreeSpritesQuietly() {
  emptySpriteCaches();
  dropSlotPictures();
  layers.layoutCount = 0;
}

// Makes the face drawables from the loaded pictures and sets the text indent.
void applyFaceIndent(int width, bool shown) {
  // Without the faceIndent setting, neither the indent nor the line length changes.
  if (!settings.faceIndent) return;
  // A cell width of zero or less is taken as 1 so the division below cannot be by zero.
  int cell = settings.cellWidth > 0 ? settings.cellWidth : 1;
  if (shown) {
    if (hooks.setTextIndent) hooks.setTextIndent(width);
    // The line length is the space left beside the face divided by the cell width, minus one. An
    // 800 area, a 160 face and 16-pixel cells give 640/16 - 1 = 39.
    S(kCharsPerLine) = (settings.textAreaWidth - width) / cell - 1;
  } else {
    if (hooks.setTextIndent) hooks.setTextIndent(0);
    S(kCharsPerLine) = settings.textAreaWidth / cell - 1;
  }
}

int faceX(int w, int dx) {
  // Anchor 0 puts the left edge at faceX and 1 the centre; any other anchor puts the right edge
  // there. Width 100, faceX 700 and anchor 2 give 600.
  switch (settings.faceHAnchor) {
    case 0: return settings.faceX + dx;
    case 1: return settings.faceX + dx - w / 2;
    default: return settings.faceX + dx - w;
  }
}

// The image handles are reset along with the drawables, so nothing refers to the previous face
// afterwards.
void deleteFaceDrawables() {
  FaceLayer& f = layers.face;
  kit::deleteSurface(f.drawable);
  kit::deleteSurface(f.partDrawable);
  f.drawable = f.partDrawable = -1;
  f.image = f.partImage = -1;
  bumpGeneration();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Background
// ---------------------------------------------------------------------------------------

void cmdBg(const std::string& name, int effect) {
  // With a layout shown, the sprites are cleared first without a transition; cmdBgKeep leaves
  // them.
  if (layers.layoutCount > 0) cmdClrs(0);
  setBackground(name, effect);
}

void cmdBgKeep(const std::string& name, int effect) { setBackground(name, effect); }

void cmdBgZoom(int zoom, int timeMs, int x, int y) {
  bumpGeneration();
  // The values are kept with 8 fraction bits in 32-bit variables.
  constexpr int kLimit = INT_MAX / 256 / 2;
  zoom = std::clamp(zoom, -kLimit, kLimit);
  x = std::clamp(x, -kLimit, kLimit);
  y = std::clamp(y, -kLimit, kLimit);
  // A zoom of 0 asks for teardown (state 3, handled by the next setBackground). The source cache
  // is emptied in every case.
  if (zoom == 0) {
    if (S(kZoomState) != 0) S(kZoomState) = 3;
    emptyZoomSources();
    return;
  }
  // An instant zoom while none is shown only records centre, target and scale and sets state 1.
  // The next setBackground then builds the composite.
  if (timeMs == 0 && S(kZoomState) != 2) {
    S(kZoomTargetX) = S(kZoomCentreX) = x * 256;
    S(kZoomTargetY) = S(kZoomCentreY) = y * 256;
    S(kZoomScale) = zoom * 256;
    S(kZoomState) = 1;
    return;
  }
  int tx = x * 256, ty = y * 256;
  // An x and y of 0 while the zoom is shown keeps the current centre as the target.
  if (x == 0 && y == 0 && S(kZoomState) == 2) tx = S(kZoomCentreX), ty = S(kZoomCentreY);
  // A zoom still animating is first jumped to its target, so the new steps start from there.
  if (S(kZoomFramesLeft) != 0) {
    S(kZoomCentreX) = S(kZoomTargetX);
    S(kZoomCentreY) = S(kZoomTargetY);
    if (x == 0 && y == 0 && S(kZoomState) == 2) tx = S(kZoomCentreX), ty = S(kZoomCentreY);
  }
  // The frame time comes from the refresh rate, or 60 if unset: 60 gives 16 ms, so 1000 ms becomes
  // 62 frames.
  int rate = S(kRefreshRate) > 0 ? S(kRefreshRate) : 60;
  int perFrame = std::max(1, 1000 / rate);
  int frames = timeMs / perFrame;
  S(kZoomTargetX) = tx;
  S(kZoomTargetY) = ty;
  // Steps are whole divisions per frame. In skip mode, or with one frame or fewer, the zoom jumps
  // straight to the target.
  if (!skipMode() && frames > 1) {
    S(kZoomStepX) = (tx - S(kZoomCentreX)) / frames;
    S(kZoomStepY) = (ty - S(kZoomCentreY)) / frames;
    S(kZoomStepScale) = (zoom * 256 - S(kZoomScale)) / frames;
    S(kZoomFramesLeft) = frames;
  } else {
    S(kZoomCentreX) = tx;
    S(kZoomCentreY) = ty;
    S(kZoomScale) = zoom * 256;
    S(kZoomFramesLeft) = 0;
  }
}

void cmdBgAnim(const std::string& given, int effect) {
  BgLayer& bg = layers.bg;
  // An open movie is paused and deleted, waiting 10*animSafe ms after each step. The zoom state
  // and save mode are reset.
  if (bg.movie >= 0) {
    kit::pauseMovie(bg.movie);
    sleepFor(10 * settings.animSafe);
    kit::deleteMovie(bg.movie);
    sleepFor(10 * settings.animSafe);
    bg.movie = -1;
    S(kZoomState) = 0;
    S(kSaveMode) = 0;
    if (hooks.removeMovieFile) hooks.removeMovieFile();
    bumpGeneration();
  }
  // The name is kept even if opening fails below, so restoreLayers will try to open it again.
  bg.movieName = given;
  if (given.empty()) return;
  std::string name = given;
  bg.movieLoop = 1;
  // A leading '!' plays the movie once; otherwise it loops.
  if (name[0] == '!') {
    bg.movieLoop = 0;
    name.erase(0, 1);
  }
  int movie = hooks.openMovie ? hooks.openMovie(name) : -1;
  if (movie >= 0) {
    bg.movie = movie;
    S(kZoomState) = 4;
    S(kSaveMode) = 1;
    kit::playMovie(movie, bg.movieLoop != 0, 0);
  }
  startTransition(effect);
}

void cmdGraEntry(const std::string& name) {
  // Records the picture as seen, under its uppercase CP932 name, without loading it.
  if (hooks.markSeen) hooks.markSeen(kit::upperCp932(name));
}

// ---------------------------------------------------------------------------------------
// Sprites
// ---------------------------------------------------------------------------------------

void cmdSpr(const std::vector<std::string>& given, int effect) {
  // Coming from free placement, the sprite caches and slot pictures are dropped quietly first.
  if (layers.layoutCount == -1) clearFreeSpritesQuietly();
  // Changed filters make every cached sprite picture stale.
  if (filtersChanged()) emptySpriteCaches();
  // Only five layout positions exist; a sixth name has nowhere to go.
  int n = std::min<int>(static_cast<int>(given.size()), 5);
  for (int q = 0; q < n; ++q) placeLayoutSprite(q, n, prepareName(given[q]));
  layers.layoutCount = n;
  bumpGeneration();
  startTransition(effect);
  // Sets a pending wait to 3, which policy 1 of scriptWaitsForEffect does not wait for.
  if (core::play.effectWait != 0) core::play.effectWait = 3;
}

void cmdClrs(int effect) {
  emptySpriteCaches();
  dropSlotPictures();
  layers.layoutCount = 0;
  startTransition(effect);
}

// Places a sprite freely in any slot and marks free placement with layoutCount -1. x and y are
// remembered in S(70+slot) and S(55+slot) so rebuildFreeSprites can replay them.
void cmdChar(int slot, const std::string& name, int x, int y) {
  if (slot < 0 || slot >= kSpriteSlots) return;
  int body = spriteBodyCache(name);
  // A picture that fails to load leaves the slot unchanged.
  if (body < 0) return;
  SpriteSlot& s = layers.sprites[slot];
  const CacheEntry& b = layers.bodies[body];
  s.name = name;
  S(70 + slot) = x;
  S(55 + slot) = y;
  std::fill(std::begin(s.images), std::end(s.images), -1);
  s.images[0] = body;
  s.width = b.width;
  s.height = b.height;
  s.halfWidth = b.width / 2;
  s.x = x - s.halfWidth;
  s.centreX = x;
  s.vOffset = placeVertically(b.height);
  s.y = y + s.vOffset;
  s.centreY = y + s.vOffset + b.height / 2;
  // Only the first five slots have move offsets.
  if (slot < 5) S(100 + slot) = S(105 + slot) = 0;
  s.imageCount = 1;
  s.opacity = 255;
  s.zoom = 0;
  layers.layoutCount = -1;
  bumpGeneration();
}

void cmdDelChar(int slot) {
  // 255 or -1 clears every slot, names too, so rebuildFreeSprites places none of them again.
  if (slot == 255 || slot == -1) {
    cmdClrs(0);
    layers.layoutCount = 0;
    for (SpriteSlot& s : layers.sprites) {
      std::fill(std::begin(s.images), std::end(s.images), -1);
      s.imageCount = 0;
      s.name.clear();
    }
    return;
  }
  if (slot < 0 || slot >= kSpriteSlots) return;
  layers.sprites[slot].images[0] = -1;
  // Clearing the name keeps rebuildFreeSprites from placing this slot again.
  layers.sprites[slot].name.clear();
  bumpGeneration();
}

void cmdPosSpr(int slot, int x, int y) {
  if (slot < 0 || slot >= kSpriteSlots) return;
  SpriteSlot& s = layers.sprites[slot];
  // Reuses the halfWidth and vOffset from the last placement, so no picture is reloaded.
  s.centreX = x;
  s.x = x - s.halfWidth;
  s.y = y + s.vOffset;
  s.centreY = y + s.vOffset + s.height / 2;
  // Kept with the slot so a reload puts the sprite where it was last moved.
  S(70 + slot) = x;
  S(55 + slot) = y;
  bumpGeneration();
}

void cmdTransSpr(int slot, int opacity) {
  if (slot < 0 || slot >= kSpriteSlots) return;
  layers.sprites[slot].opacity = opacity;
  bumpGeneration();
}

void cmdZoomSpr(int slot, int percent) {
  if (slot < 0 || slot >= kSpriteSlots) return;
  layers.sprites[slot].zoom = percent;
  bumpGeneration();
}

void cmdSetSpr(char mode, const std::vector<int>& values) {
  // At most five values are used, and their count picks the layout run: X with three values writes
  // S(73) to S(75).
  int n = std::min<int>(static_cast<int>(values.size()), 5);
  bumpGeneration();
  if (mode == 'R' || mode == 'r') {
    if (hooks.layoutPresets) hooks.layoutPresets();
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (values[i] == INT_MIN) continue;  // a value left out keeps its entry
    if (mode == 'X' || mode == 'x') S(70 + kLayoutStart[n] + i) = values[i];
    if (mode == 'Y' || mode == 'y') S(55 + kLayoutStart[n] + i) = values[i];
    // Alpha is stored per position, the same for every layout size.
    if (mode == 'A' || mode == 'a') S(170 + i) = values[i];
  }
}

void cmdBring(const std::vector<int>& values) {
  if (values.empty()) {
    // With no values the first five zooms reset to 256. Each value v gives 256 + 64*v, so 2 gives
    // 384.
    for (int i = 0; i < 5; ++i) layers.sprites[i].zoom = 256;
  } else {
    for (size_t i = 0; i < values.size() && i < kSpriteSlots; ++i)
      layers.sprites[i].zoom = 256 + 64 * values[i];
  }
  bumpGeneration();
}

// ---------------------------------------------------------------------------------------
// Face
// ---------------------------------------------------------------------------------------

void cmdFace(const std::string& given, int effect) {
  FaceLayer& f = layers.face;
  std::string name = prepareName(given);
  int windowY = S(185);
  int frameH = hooks.windowFrameHeight ? hooks.windowFrameHeight() : 0;
  // An empty name hides the face and forgets it, so restoreLayers skips it.
  if (name.empty()) {
    deleteFaceDrawables();
    f.shown = 0;
    f.name.clear();
    return;
  }
  if (name[0] == '#') {
    // The old face goes before the lookup, so a missing definition leaves no face.
    deleteFaceDrawables();
    f.name = given;
    std::vector<std::string> lines;
    if (!findDefinition(ruleLists().charDefs, name, lines) || lines.empty()) {
      reportMissing(name);
      f.shown = 0;
      return;
    }
    std::string image;
    int dx = 0, dy = 0;
    splitImageLine(lines[0], image, dx, dy);
    int w = 0, h = 0;
    int face = loadImageByName(image, &w, &h);
    if (face < 0) {
      f.shown = 0;
      // Without a picture the text indent returns to the full width.
      applyFaceIndent(0, false);
    } else {
      f.image = face;
      f.drawable = kit::makeDrawable(face);
      f.x = faceX(w, dx);
      // Anchor 0 puts the bottom at windowY+frameH+faceY+dy and 1 the centre at windowY+faceY+dy;
      // others put the top at windowY+frameH+dy-faceY. With windowY 400, frameH 16, faceY 0, dy 0
      // and h 120, anchor 0 gives 296.
      switch (settings.faceVAnchor) {
        case 0: f.y = windowY + frameH + settings.faceY + dy - h; break;
        case 1: f.y = windowY + settings.faceY + dy - h / 2; break;
        default: f.y = windowY + frameH + dy - settings.faceY; break;
      }
      f.shown = 1;
      // A second line adds a part at its own coordinates and raises shown to 2.
      if (lines.size() > 1) {
        int px = 0, py = 0;
        splitImageLine(lines[1], image, px, py);
        int part = loadImageByName(image);
        if (part >= 0) {
          f.partImage = part;
          f.partDrawable = kit::makeDrawable(part);
          f.partX = px;
          f.partY = py;
          f.shown = 2;
        }
      }
      applyFaceIndent(w, true);
    }
  } else {
    int w = 0, h = 0;
    int face = loadImageByName(name, &w, &h);
    if (face < 0) return;  // a missing picture leaves the face as it was
    deleteFaceDrawables();
    f.name = given;
    f.image = face;
    f.drawable = kit::makeDrawable(face);
    f.x = faceX(w, 0);
    // For a plain name, anchors other than 0 and 1 leave f.y at its previous value.
    switch (settings.faceVAnchor) {
      case 0: f.y = windowY + frameH + settings.faceY - h; break;
      case 1: f.y = windowY + frameH + settings.faceY; break;
      default: break;
    }
    f.shown = 1;
    applyFaceIndent(w, true);
  }
  bumpGeneration();
  startTransition(effect);
}

// ---------------------------------------------------------------------------------------
// Objects and overlay
// ---------------------------------------------------------------------------------------

void cmdObjSet(int slot, const std::string& name, int x, int y) {
  if (slot < 0 || slot >= kObjectSlots) return;
  ObjectSlot& o = layers.objects[slot];
  // Field 0 = 2 marks the slot as used; rebuildObjects skips 0. Fields 1 and 2 hold the position
  // and field 3 the opacity that cmdObjectMove animates.
  o.fields[0] = 2;
  o.fields[1] = x;
  o.fields[2] = y;
  o.fields[3] = 255;
  o.fields[4] = o.fields[5] = o.fields[6] = 0;
  o.name = name;
  kit::deleteSurface(o.drawable);
  // A failed load keeps the name and the used mark, so rebuildObjects and restoreLayers try again.
  o.image = loadImageByName(name);
  o.drawable = o.image >= 0 ? kit::makeDrawable(o.image) : -1;
  bumpGeneration();
}

void cmdObjDel(int slot) {
  for (int i = 0; i < kObjectSlots; ++i) {
    // 255 or -1 clears every slot; any other value clears only the matching one.
    if (slot != 255 && slot != -1 && slot != i) continue;
    ObjectSlot& o = layers.objects[i];
    kit::deleteSurface(o.drawable);
    o.drawable = o.image = -1;
    o.fields[0] = 0;
    o.name.clear();
  }
  bumpGeneration();
}

void cmdObj(int n, const std::vector<int>& values) {
  if (n < 0 || n >= kObjectSlots) return;
  // Values fill fields 1 to 5 in order, starting with x, y and opacity.
  for (size_t i = 0; i < values.size() && i < 5; ++i) layers.objects[n].fields[1 + i] = values[i];
  bumpGeneration();
}

void cmdOvr(const std::string& name, int effect) {
  OverlayLayer& o = layers.overlay;
  std::string upper = kit::upperCp932(name);
  // The check is made on the uppercased name, so "off" in any case also removes the overlay.
  if (name.empty() || upper == "OFF") {
    kit::deleteSurface(o.drawable);
    o.drawable = -1;
    o.name.clear();
    bumpGeneration();
    startTransition(effect);
    return;
  }
  int drawable = -1;
  // A five-character S name carries its alpha in the last digit: "S0008" gives 0x80000000, black
  // at half opacity.
  if (upper.size() == 5 && upper[0] == 'S') {
    uint32_t colour = static_cast<uint32_t>(hexDigit(upper[4])) << 24 |
                      static_cast<uint32_t>(hexDigit(upper[1])) << 16 |
                      static_cast<uint32_t>(hexDigit(upper[2])) << 8 | static_cast<uint32_t>(hexDigit(upper[3]));
    int image = solidPicture(colour);
    drawable = kit::makeDrawable(image);
    // Only the drawable is kept; the solid picture is deleted at once.
    kit::deleteSurface(image);
  } else {
    int image = loadImageByName(name);
    // A picture that fails to load leaves the current overlay in place.
    if (image < 0) return;
    drawable = kit::makeDrawable(image);
  }
  kit::deleteSurface(o.drawable);
  o.drawable = drawable;
  o.name = name;
  bumpGeneration();
  startTransition(effect);
}

// ---------------------------------------------------------------------------------------
// Restore and rebuilds
// ---------------------------------------------------------------------------------------

void rebuildFreeSprites() {
  for (int i = 0; i < kSpriteSlots; ++i) {
    SpriteSlot& s = layers.sprites[i];
    if (s.name.empty()) {
      s.images[0] = -1;
      continue;
    }
    // A copy is taken because cmdChar assigns s.name from its argument.
    std::string name = s.name;
    // Replays the position saved by cmdChar or cmdPosSpr. This also sets layoutCount back to -1.
    cmdChar(i, name, S(70 + i), S(55 + i));
  }
}

void rebuildObjects() {
  for (ObjectSlot& o : layers.objects) {
    if (o.fields[0] == 0 || o.name.empty()) continue;
    kit::deleteSurface(o.drawable);
    o.image = loadImageByName(o.name);
    o.drawable = o.image >= 0 ? kit::makeDrawable(o.image) : -1;
  }
  bumpGeneration();
}

void restoreLayers(bool flag) {
  BgLayer& bg = layers.bg;
  // Every drawable is deleted first and rebuilt afterwards from the stored names.
  kit::deleteSurface(bg.drawable);
  deleteZoomPicture();
  kit::deleteSurface(layers.overlay.drawable);
  deleteFaceDrawables();
  freeTransition();
  kit::deleteSurface(transition.mask);
  transition.mask = -1;
  if (hooks.restoreOthers) hooks.restoreOthers();
  bg.drawable = -1;
  layers.overlay.drawable = -1;
  emptySpriteCaches();
  emptyBgPartCache();
  // Objects are rebuilt even when flag is false.
  for (ObjectSlot& o : layers.objects) {
    kit::deleteSurface(o.drawable);
    o.drawable = -1;
    if (o.name.empty()) continue;
    o.image = loadImageByName(o.name);
    o.drawable = o.image >= 0 ? kit::makeDrawable(o.image) : -1;
  }
  bumpGeneration();
  // Without flag, only the objects come back; the other layers stay empty.
  if (!flag) return;
  if (hooks.restoreScreen) hooks.restoreScreen(flag);
  int mode = core::play.gameMode;
  // Only game modes 1, 2 and 6 rebuild the scene layers.
  if (mode != 1 && mode != 2 && mode != 6) return;
  // Clearing the base makes setBackground see a change and build a new drawable.
  bg.baseImage = -1;
  bg.baseKey.clear();
  if (S(kZoomState) == 2) S(kZoomState) = 1;  // the composite is rebuilt from the pictures
  // These are copied because the commands below overwrite the stored names.
  std::string bgName = bg.name, ovrName = layers.overlay.name, faceName = layers.face.name;
  std::string movie = bg.movieName;
  setBackground(bgName, -1);
  if (layers.layoutCount > 0) {
    std::vector<std::string> names;
    for (int q = 0; q < layers.layoutCount; ++q)
      names.push_back(layers.sprites[q].imageCount ? layers.sprites[q].name : std::string());
    // cmdSpr may set the wait to 3, so the saved value is put back.
    int wait = core::play.effectWait;
    cmdSpr(names, -1);
    core::play.effectWait = wait;
  } else if (layers.layoutCount == -1) {
    rebuildFreeSprites();
  }
  cmdOvr(ovrName, -1);
  if (!faceName.empty()) cmdFace(faceName, -1);
  if (!movie.empty()) {
    bg.movie = -1;  // the old handle went with the device
    cmdBgAnim(movie, -1);
  }
}

// ---------------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------------

void resetGraphics() {
  freeTransition();
  kit::deleteSurface(transition.mask);
  kit::deleteSurface(transition.generated);
  transition = Transition{};
  BgLayer& bg = layers.bg;
  kit::deleteSurface(bg.drawable);
  kit::deleteSurface(bg.solidImage);
  deleteZoomPicture();
  emptyZoomSources();
  // Movies are deleted here without the pause and sleeps that cmdBgAnim uses.
  if (bg.movie >= 0) kit::deleteMovie(bg.movie);
  emptyBgPartCache();
  emptySpriteCaches();
  deleteFaceDrawables();
  for (ObjectSlot& o : layers.objects) kit::deleteSurface(o.drawable);
  kit::deleteSurface(layers.overlay.drawable);
  // The layers are reset only after every handle they held has been deleted.
  layers = Layers{};
  flushImageCache();
  imageCache = ImageCache{};
  kit::deleteSurface(composer.snapshot);
  kit::deleteSurface(composer.sceneCache);
  if (composer.movieHandle >= 0) kit::deleteMovie(composer.movieHandle);
  // The generation survives the reset and goes up by one, so anything holding an older generation
  // sees a change.
  int64_t generation = composer.generation + 1;
  composer = Composer{};
  composer.generation = generation;
}

void createSurfaces(bool restore) {
  // A restore rebuilds every layer; otherwise only the image cache and the composed scene cache
  // are dropped.
  if (restore) {
    restoreLayers(true);
    return;
  }
  flushImageCache();
  kit::deleteSurface(composer.sceneCache);
  composer.sceneCache = -1;
  composer.sceneKey.clear();
}

}  // namespace velt::graphics
