// The image cache, the three small drawable caches, name preparation and the pixel routines.
#include <algorithm>

#include "core/report.h"
#include "graphics/graphics.h"
#include "graphics/graphics_local.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "core/sysvars.h"
#include "core/variables.h"

namespace velt::graphics {

using namespace velt::core;

using core::S;
using core::G;

ImageCache imageCache;
Layers layers;
Settings settings;
Composer composer;
Transition transition;
Hooks hooks;

namespace {
RuleLists rules;
}  // namespace

const RuleLists& ruleLists() { return rules; }

void setImageLoader(std::function<int(const std::string&)> loader) { hooks.loadImage = std::move(loader); }
void setNestedFrame(std::function<int()> frame) { hooks.nestedFrame = std::move(frame); }
void setRuleLists(const RuleLists& lists) { rules = lists; }

void reportMissing(const std::string& name) {
  // The error is filed under the resource category with the "GRA:" prefix followed by the name.
  reportError(kReportResource, "GRA:" + name + kit::toCp932(u8" がない"));
}

// A generation bump signals to anything comparing composer.generation that cached pictures
// changed.
void bumpGeneration() { ++composer.generation; }

// ---------------------------------------------------------------------------------------
// Image cache
// ---------------------------------------------------------------------------------------

namespace {

// The budget is in KB and is halved when the low-memory flag is set.
int budgetKb() { return G(kLowMemory) != 0 ? 20000 : 40000; }

void freeEntry(ImageCacheEntry& e) {
  kit::deleteSurface(e.image);
  e = ImageCacheEntry{};
}

void emptyCacheEntries(CacheEntry* entries, int n) {
  for (int i = 0; i < n; ++i) {
    kit::deleteSurface(entries[i].drawable);
    entries[i] = CacheEntry{};
  }
  bumpGeneration();
}

void applyTone(kit::Surface& s, int tone) {
  // Bits 24–26 of the tone pick the mode and the low three bytes give the red, green and blue
  // factors out of 256. Mode 0 tints a grey average, and any other mode scales each channel. For
  // example, tone 0x00FF8000 on pixel (r150, g120, b90) gives grey 120, then r119, g60, b0.
  int mode = (tone >> 24) & 7;
  uint32_t fr = (tone >> 16) & 0xFF, fg = (tone >> 8) & 0xFF, fb = tone & 0xFF;
  for (uint32_t& p : s.pixels) {
    uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF, a = p & 0xFF000000u;
    if (mode == 0) {
      uint32_t grey = (b + g + r) / 3;
      b = grey * fb / 256;
      g = grey * fg / 256;
      r = grey * fr / 256;
    } else {
      b = b * fb / 256;
      g = g * fg / 256;
      r = r * fr / 256;
    }
    p = a | (r << 16) | (g << 8) | b;
  }
}

}  // namespace

void flushImageCache() {
  // Every array entry is freed, not only the first count entries.
  for (auto& e : imageCache.entries) freeEntry(e);
  imageCache.count = imageCache.cursor = imageCache.usedKb = 0;
}

void emptyBgPartCache() { emptyCacheEntries(layers.bgParts, kBgPartCacheSize); }
void emptySpriteCaches() {
  emptyCacheEntries(layers.bodies, kSpriteCacheSize);
  emptyCacheEntries(layers.parts, kSpriteCacheSize);
}

bool filtersChanged() { return S(kFilterTone) != imageCache.filterTone || S(kFilterNegative) != imageCache.filterNegative; }

int loadImageByName(const std::string& name, int* width, int* height) {
  ImageCache& c = imageCache;
  // Cached pixels were filtered with the old settings, so a change of filter empties all three
  // caches before anything is looked up.
  if (filtersChanged()) {
    c.filterTone = S(kFilterTone);
    c.filterNegative = S(kFilterNegative);
    flushImageCache();
    emptyBgPartCache();
    emptySpriteCaches();
  }
  // An empty name works as a flush request and returns -1.
  if (name.empty()) {
    flushImageCache();
    return -1;
  }
  int tone = S(kFilterTone), negative = S(kFilterNegative) & 1;
  if (tone == 0 || negative) {
    for (int i = 0; i < c.count; ++i) {
      if (c.entries[i].name == name) {
        if (width) *width = c.entries[i].width;
        if (height) *height = c.entries[i].height;
        return c.entries[i].image;
      }
    }
  }
  // Entries at the cursor are evicted, shifting later ones down, until usage fits the budget and a
  // slot is free. A 1920×1080 picture counts 1920·1080·4/1024 = 8100 KB, so about four such
  // pictures fill the 40000 KB budget.
  while (c.count > 0 && (c.usedKb > budgetKb() || c.count == kImageCacheSize)) {
    if (c.cursor >= c.count) c.cursor = 0;
    c.usedKb -= c.entries[c.cursor].kb;
    kit::deleteSurface(c.entries[c.cursor].image);
    for (int i = c.cursor; i + 1 < c.count; ++i) c.entries[i] = std::move(c.entries[i + 1]);
    c.entries[c.count - 1] = ImageCacheEntry{};
    --c.count;
    if (c.cursor > c.count) c.cursor = c.count;
  }
  int image = hooks.loadImage ? hooks.loadImage(name) : -1;
  kit::Surface* s = kit::surface(image);
  if (!s) {
    reportMissing(name);
    return -1;
  }
  std::string stored = name;
  if (tone != 0) {
    applyTone(*s, tone);
    // A filtered picture is stored under a placeholder name, so later lookups by the real name
    // miss it and load it again.
    stored = "$$$$$";
  }
  if (negative) {
    for (uint32_t& p : s->pixels) p ^= 0x00FFFFFFu;
    stored = "$$$$$";
  }
  ImageCacheEntry& e = c.entries[c.cursor];
  c.usedKb -= e.kb;
  kit::deleteSurface(e.image);
  e.name = stored;
  e.image = image;
  e.width = s->width;
  e.height = s->height;
  e.kb = static_cast<int>(static_cast<int64_t>(s->width) * s->height * 4 / 1024);
  c.usedKb += e.kb;
  // When the cursor is at the end, writing there grows the cache until the cursor passes 48, after
  // which the cursor wraps to 0. Otherwise the cursor just advances past the slot that was
  // overwritten.
  if (c.count == c.cursor) {
    if (c.cursor > 48) {
      c.cursor = 0;
    } else {
      ++c.count;
      ++c.cursor;
    }
  } else {
    ++c.cursor;
  }
  bumpGeneration();
  if (width) *width = e.width;
  if (height) *height = e.height;
  return image;
}

// ---------------------------------------------------------------------------------------
// Small caches
// ---------------------------------------------------------------------------------------

namespace {

// Is cache entry `index` of the body (or part) cache used by a sprite on screen?
bool spriteUses(bool parts, int index) {
  // With no layout count, no entry counts as used, so aging may free it.
  if (layers.layoutCount == 0) return false;
  for (const SpriteSlot& s : layers.sprites) {
    if (s.imageCount == 0) continue;
    if (!parts) {
      // Image 0 of a slot is its body index, and images 1–7 are part indices.
      if (s.images[0] == index) return true;
    } else {
      for (int j = 1; j < 8; ++j)
        if (s.images[j] == index) return true;
    }
  }
  return false;
}

// kind: 0 background parts, 1 sprite bodies, 2 sprite parts.
int smallCache(int kind, const std::string& name) {
  CacheEntry* entries = kind == 0 ? layers.bgParts : kind == 1 ? layers.bodies : layers.parts;
  int n = kind == 0 ? kBgPartCacheSize : kSpriteCacheSize;
  // Each call ages every entry by one, so an entry lasts 10 calls (39 for sprite parts) unless a
  // hit refreshes it.
  int life = kind == 2 ? 39 : 10;
  if (name.empty()) {
    emptyCacheEntries(entries, n);
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    CacheEntry& e = entries[i];
    if (e.lifetime > 0 && --e.lifetime == 0) {
      // A picture still on screen must keep its drawable, or the slot would show
      // whatever picture later takes the entry.
      if (kind != 0 && spriteUses(kind == 2, i)) {
        // A lifetime of 1 makes the next call test this entry again.
        e.lifetime = 1;
        continue;
      }
      kit::deleteSurface(e.drawable);
      e.drawable = -1;
      e.name.clear();
    }
  }
  for (int i = 0; i < n; ++i) {
    if (!entries[i].name.empty() && entries[i].name == name) {
      entries[i].lifetime = life;
      return i;
    }
  }
  int pick = -1;
  // Sprite parts never evict; they take only an empty entry and report an error when none is left.
  if (kind == 2) {
    for (int i = 0; i < n && pick < 0; ++i)
      if (entries[i].name.empty()) pick = i;
    if (pick < 0) {
      reportError(kReportRuntime, kit::toCp932(u8"エンジンの設計ミス"));
      return -1;
    }
  } else {
    for (int pass = 0; pass < 2 && pick < 0; ++pass) {
      for (int i = 0; i < n; ++i) {
        // The first pass skips body entries shown on screen. If none qualify, the second pass
        // considers all entries and picks the lowest lifetime, the first one on ties.
        if (pass == 0 && kind == 1 && spriteUses(false, i) && !entries[i].name.empty()) continue;
        if (pick < 0 || entries[i].lifetime < entries[pick].lifetime) pick = i;
      }
    }
  }
  int w = 0, h = 0;
  int image = loadImageByName(name, &w, &h);
  // A failed load leaves the chosen entry as it was.
  if (image < 0) return -1;
  CacheEntry& e = entries[pick];
  kit::deleteSurface(e.drawable);
  e = CacheEntry{};
  e.name = name;
  e.image = image;
  e.drawable = kit::makeDrawable(image);
  e.width = w;
  e.height = h;
  e.lifetime = life;
  bumpGeneration();
  return pick;
}

}  // namespace

int bgPartCache(const std::string& name) { return smallCache(0, name); }
int spriteBodyCache(const std::string& name) { return smallCache(1, name); }
int spritePartCache(const std::string& name) { return smallCache(2, name); }

// Re-makes a cache entry's drawable from a fresh load of its name (a draw failed).
bool reloadCacheEntry(CacheEntry& e, int life) {
  if (e.name.empty()) return false;
  int w = 0, h = 0;
  int image = loadImageByName(e.name, &w, &h);
  if (image < 0) return false;
  kit::deleteSurface(e.drawable);
  e.image = image;
  e.drawable = kit::makeDrawable(image);
  e.width = w;
  e.height = h;
  e.lifetime = life;
  bumpGeneration();
  // Success requires both a load and a drawable; the entry's image and size are replaced even when
  // making the drawable fails.
  return e.drawable >= 0;
}

// ---------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------

std::string prepareName(const std::string& name) {
  std::string n = kit::upperCp932(name);
  // The name is only uppercased in play context 2 or when either rule list is unset.
  if (S(kPlayContext) == 2 || !rules.namePrefixes || !rules.prefixBodies) return n;
  const auto& keys = *rules.namePrefixes;
  const auto& groups = *rules.prefixBodies;
  // At most 300 groups are used, and group g's selection comes from S(700 + g).
  int groupCount = static_cast<int>(std::min<size_t>({keys.size(), groups.size(), 300}));
  for (int g = 0; g < groupCount; ++g) {
    int sel = S(700 + g);
    // Only the first group with a nonzero selection whose key occurs in the name is applied; the
    // function returns after it whether or not a member matched.
    if (sel == 0 || keys[g].empty() || n.find(keys[g]) == std::string::npos) continue;
    const auto& members = groups[g];
    for (const std::string& m : members) {
      size_t at = m.empty() ? std::string::npos : n.find(m);
      if (at == std::string::npos) continue;
      // The first member found in the name is replaced by member sel-1. For example, with sel 2
      // and members {"A", "B"}, "XA" becomes "XB". A selection past the list leaves the name as it
      // is.
      if (sel - 1 >= 0 && sel - 1 < static_cast<int>(members.size()))
        n.replace(at, m.size(), members[sel - 1]);
      return n;
    }
    return n;
  }
  return n;
}

bool findDefinition(const std::vector<std::string>* list, const std::string& name,
                    std::vector<std::string>& lines) {
  lines.clear();
  if (!list) return false;
  std::string want = kit::upperCp932(name);
  for (size_t i = 0; i < list->size(); ++i) {
    // The header comparison ignores case on both sides.
    if (kit::upperCp932((*list)[i]) != want) continue;
    // The body runs until the next line starting with '#', and empty lines are kept.
    for (size_t j = i + 1; j < list->size() && ((*list)[j].empty() || (*list)[j][0] != '#'); ++j)
      lines.push_back((*list)[j]);
    return true;
  }
  return false;
}

// "image" or "image,x,y" (also ':' as separator); missing numbers are 0.
void splitImageLine(const std::string& line, std::string& image, int& x, int& y) {
  std::vector<std::string> f(1);
  for (char ch : line) {
    if (ch == ',' || ch == ':')
      f.emplace_back();
    else
      f.back() += ch;
  }
  auto num = [](const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = i < s.size() && s[i] == '-';
    if (neg) ++i;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000) v = v * 10 + (s[i++] - '0');
    return static_cast<int>(neg ? -v : v);
  };
  image = f[0];
  // Only trailing blanks, tabs and carriage returns are trimmed from the image; leading ones stay.
  while (!image.empty() && (image.back() == ' ' || image.back() == '\t' || image.back() == '\r'))
    image.pop_back();
  x = f.size() > 1 ? num(f[1]) : 0;
  y = f.size() > 2 ? num(f[2]) : 0;
}

// ---------------------------------------------------------------------------------------
// Pixel routines
// ---------------------------------------------------------------------------------------

int composePicture(int dest, int x, int y, int src) {
  kit::Surface* d = kit::surface(dest);
  kit::Surface* s = kit::surface(src);
  // 1 means a surface handle did not resolve, and 0 means drawn.
  if (!d || !s) return 1;
  int sx = 0, sy = 0;
  // A negative position clips the source instead of the destination.
  if (x < 0) sx = -x, x = 0;
  if (y < 0) sy = -y, y = 0;
  for (int row = sy; row < s->height && y + row - sy < d->height; ++row) {
    const uint32_t* sp = s->row(row);
    uint32_t* dp = d->row(y + row - sy);
    for (int col = sx; col < s->width && x + col - sx < d->width; ++col) {
      uint32_t sv = sp[col], dv = dp[x + col - sx];
      uint32_t a = sv >> 24, na = 255 - a;
      // The shift divides by 256, not 255, so a fully opaque source channel of 200 lands as 199.
      // The destination alpha is kept.
      uint32_t b = ((dv & 0xFF) * na + (sv & 0xFF) * a) >> 8;
      uint32_t g = (((dv >> 8) & 0xFF) * na + ((sv >> 8) & 0xFF) * a) >> 8;
      uint32_t r = (((dv >> 16) & 0xFF) * na + ((sv >> 16) & 0xFF) * a) >> 8;
      dp[x + col - sx] = (dv & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
  }
  return 0;
}

int greyCopy(int dest, int x, int y, int src, int flag) {
  kit::Surface* d = kit::surface(dest);
  kit::Surface* s = kit::surface(src);
  if (!d || !s) return 1;
  // A nonzero flag draws nothing but still reports success.
  if (flag != 0) return 0;
  for (int row = 0; row < s->height; ++row) {
    int dy = y + row;
    if (dy < 0 || dy >= d->height) continue;
    for (int col = 0; col < s->width; ++col) {
      int dx = x + col;
      if (dx < 0 || dx >= d->width) continue;
      uint32_t sv = s->row(row)[col];
      uint32_t grey = ((sv & 0xFF) + ((sv >> 8) & 0xFF) + ((sv >> 16) & 0xFF)) / 3;
      uint32_t& dv = d->row(dy)[dx];
      // The grey is written straight into all three channels with no blending, and the destination
      // alpha is kept.
      dv = (dv & 0xFF000000u) | grey * 0x010101u;
    }
  }
  return 0;
}

}  // namespace velt::graphics
