// Software drawing into the draw target: blends, part, stretched, rotated and masked draws, boxes.
//
// Every draw reduces to rows: a producer fills (or points at) a row of source pixels for
// one destination row, and a row blender puts it into the target under the blend state.
// The blenders work in vector blocks of 8 pixels (AVX2 or SSE2), and the results are exact
// integers, identical on every machine and to the one-pixel reference blend.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/kit_local.h"

namespace velt::kit {

namespace {

constexpr uint32_t kFullWeight = 65025;  // 255 * 255
constexpr uint32_t kAlphaBits = 0xFF000000u;
constexpr uint32_t kColourBits = 0x00FFFFFFu;
constexpr int kBlock = 8;

// Tests switch the row kernels off to check them against the one-pixel-at-a-time path.
bool scalarOnly = false;

// floor(n / 65025) for 0 <= n < 254 * 65536, without a division:
// n = 65536 hi + lo = 65025 hi + (511 hi + lo), and 0 <= 511 hi + lo < 3 * 65025 for hi <= 253,
// so the quotient is hi plus how many times 65025 fits into m = 511 hi + lo (0, 1 or 2).
// The blend numerator is at most 255 * 65025 + 32512 = 16613887 < 254 * 65536.
inline uint32_t div65025(uint32_t n) {
  uint32_t hi = n >> 16;
  uint32_t m = (n & 0xFFFFu) + (hi << 9) - hi;
  return hi + (m >= 65025u) + (m >= 130050u);
}

// floor(x / 255) for 0 <= x < 65535 (brightness).
inline uint32_t div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// When the weight is a multiple of 255, w = 255 a (a = the source alpha at parameter 255, or
// the parameter without transparency), the numerator is 255 X + 32512 with
// X = src * a + dst * (255 - a) <= 65025, and floor(floor(n / 255) / 255) = floor(n / 65025)
// gives out = floor((X + 127) / 255) exactly. That is X / 255 rounded (never a tie, as 255 is
// odd), which ((X + 128) * 257) >> 16 computes exactly for X <= 65025, and so does
// (y + (y >> 8)) >> 8 with y = X + 128, which stays within 16 bits.
inline uint32_t mix255(uint32_t x) { return ((x + 128) * 257) >> 16; }

// The blend of kit.h for one pixel: each colour channel
//   (src * w + dst * (65025 - w) + 32512) / 65025, destination alpha kept.
// This is the reference every row kernel below must match exactly.
inline uint32_t blendPixel(uint32_t s, uint32_t d, uint32_t w) {
  uint32_t wi = kFullWeight - w;
  uint32_t b = div65025((s & 255) * w + (d & 255) * wi + 32512);
  uint32_t g = div65025(((s >> 8) & 255) * w + ((d >> 8) & 255) * wi + 32512);
  uint32_t r = div65025(((s >> 16) & 255) * w + ((d >> 16) & 255) * wi + 32512);
  return (d & kAlphaBits) | (r << 16) | (g << 8) | b;
}

// Opacity a mask value m gives a pixel (see drawBlendGraph), and the source alpha it leaves.
inline uint32_t maskOpacity(uint32_t m, int shift, int range, uint32_t scale) {
  int t = static_cast<int>(m & 255) + shift;
  t = t < 0 ? 0 : (t > range ? range : t);
  uint32_t v = (static_cast<uint32_t>(t) * scale) >> 16;
  return v > 255 ? 255 : v;
}
inline uint32_t maskedPixel(uint32_t s, uint32_t m, int shift, int range, uint32_t scale, uint32_t keep) {
  uint32_t a = mix255(((s >> 24) | keep) * maskOpacity(m, shift, range, scale));
  return (s & kColourBits) | (a << 24);
}

// ---------------------------------------------------------------------------------------
// Row kernels. A block of 8 pixels is one vector: 32 bytes, widened to 16-bit lanes for the
// 8-bit weight blends and to 32-bit lanes for the exact 65025 blend. GCC and clang turn the
// vector arithmetic into AVX2 or SSE2 instructions; the kernels are built twice on x86-64,
// for AVX2 and for the baseline, and the loader picks the one the processor runs. Results
// are the same integers either way, and the same as blendPixel.
// ---------------------------------------------------------------------------------------

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define VELT_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define VELT_ROW_KERNEL
#endif
#define VELT_INLINE inline __attribute__((always_inline))
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"  // the vector helpers are always inlined
#endif

// Only 32-byte vectors: one AVX2 register, or two SSE2 ones. Bytes are worked on as the even
// and the odd bytes of 16-bit lanes (blue and red, green and alpha), so nothing is shuffled.
typedef uint32_t Pixels __attribute__((vector_size(32)));
typedef int32_t PixelsS __attribute__((vector_size(32)));
typedef uint16_t Lanes __attribute__((vector_size(32)));

template <class V>
VELT_INLINE V load(const void* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
VELT_INLINE void store(void* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// One 16-bit lane per byte of the even (or odd) bytes: round((s w + d (255 - w)) / 255),
// computed as d 255 + (s - d) w + 128 modulo 2^16 (the true value fits, so the wrap is exact).
VELT_INLINE Lanes mixLanes(Lanes s, Lanes d, Lanes w) {
  Lanes y = (d << 8) - d + (s - d) * w + 128;
  return (y + (y >> 8)) >> 8;
}

// Each colour byte of the 8 pixels mixed by the 8-bit weight of its pixel (`a`, one per
// 32-bit lane): round((s a + d (255 - a)) / 255); the destination alpha byte is kept.
VELT_INLINE Pixels mixPixels(Pixels s, Pixels d, Pixels a) {
  Lanes even = reinterpret_cast<Lanes>(a | (a << 16));  // weights of blue and red
  Lanes odd = reinterpret_cast<Lanes>(a);               // of green; 0 for alpha
  Lanes se = reinterpret_cast<Lanes>(s & 0x00FF00FFu), so = reinterpret_cast<Lanes>((s >> 8) & 0x00FF00FFu);
  Lanes de = reinterpret_cast<Lanes>(d & 0x00FF00FFu), dO = reinterpret_cast<Lanes>((d >> 8) & 0x00FF00FFu);
  Pixels lo = reinterpret_cast<Pixels>(mixLanes(se, de, even));
  Pixels hi = reinterpret_cast<Pixels>(mixLanes(so, dO, odd));
  return lo | (hi << 8);
}

typedef float Floats __attribute__((vector_size(32)));

// One channel (0..255 in each 32-bit lane) blended by weight w: the full formula,
// floor((s w + d (65025 - w) + 32512) / 65025). In single precision every product and sum
// here is an integer below 2^24, so exact, and truncating the numerator times the float
// nearest 1/65025 gives the exact quotient for every numerator the blend can make (the
// tests check them all).
VELT_INLINE Pixels blendChannel(Pixels s, Pixels d, Floats w, Floats wi) {
  // Signed conversions: the processor has them for whole vectors, the unsigned ones not.
  Floats n = __builtin_convertvector(reinterpret_cast<PixelsS>(s), Floats) * w +
             __builtin_convertvector(reinterpret_cast<PixelsS>(d), Floats) * wi + 32512.0f;
  return reinterpret_cast<Pixels>(__builtin_convertvector(n * (1.0f / 65025.0f), PixelsS));
}

VELT_INLINE Pixels blendPixelsExact(Pixels s, Pixels d, Pixels weight) {
  Floats w = __builtin_convertvector(reinterpret_cast<PixelsS>(weight), Floats), wi = 65025.0f - w;
  Pixels b = blendChannel(s & 255u, d & 255u, w, wi);
  Pixels g = blendChannel((s >> 8) & 255u, (d >> 8) & 255u, w, wi);
  Pixels r = blendChannel((s >> 16) & 255u, (d >> 16) & 255u, w, wi);
  return (d & kAlphaBits) | (r << 16) | (g << 8) | b;
}

// How many of a block's 8 alphas are 255: none of them set (0), all 255 (2), or else (1).
// Read from memory as four 64-bit words, which costs less than taking the vector apart.
constexpr uint64_t kAlphaPair = 0xFF000000FF000000ull;
VELT_INLINE int alphaClass(const uint32_t* p) {
  uint64_t q[4];
  std::memcpy(q, p, sizeof q);
  uint64_t any = (q[0] | q[1] | q[2] | q[3]) & kAlphaPair, all = (q[0] & q[1] & q[2] & q[3]) & kAlphaPair;
  return any == 0 ? 0 : all == kAlphaPair ? 2 : 1;
}
VELT_INLINE int alphaClass(Pixels px) {
  uint32_t a[kBlock];
  std::memcpy(a, &px, sizeof a);
  return alphaClass(a);
}

VELT_INLINE Pixels keepAlpha(Pixels s, Pixels d) { return (s & kColourBits) | (d & kAlphaBits); }

VELT_ROW_KERNEL void fillRow(uint32_t* __restrict d, int n, uint32_t v) {
  Pixels fill = Pixels{} + v;
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) store(d + i, fill);
  for (; i < n; ++i) d[i] = v;
}

VELT_ROW_KERNEL void copyColourRow(uint32_t* __restrict d, const uint32_t* __restrict s, int n) {
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) store(d + i, keepAlpha(load<Pixels>(s + i), load<Pixels>(d + i)));
  for (; i < n; ++i) d[i] = (s[i] & kColourBits) | (d[i] & kAlphaBits);
}

// One weight 255 p for the whole row (no transparency, 0 < p < 255).
VELT_ROW_KERNEL void constRow(uint32_t* __restrict d, const uint32_t* __restrict s, int n, uint32_t p) {
  Pixels w = Pixels{} + p;
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) store(d + i, mixPixels(load<Pixels>(s + i), load<Pixels>(d + i), w));
  for (; i < n; ++i) d[i] = blendPixel(s[i], d[i], 255 * p);
}

// Weight from each source pixel's alpha times p. Blocks that are wholly transparent are
// skipped and wholly opaque blocks take the 8-bit blend (or a copy at p = 255): most
// pictures are mainly that. Soft blocks at p = 255 are 8-bit blends too; only soft blocks
// under a lower parameter need the full formula.
VELT_ROW_KERNEL void alphaRow(uint32_t* __restrict d, const uint32_t* __restrict s, int n, uint32_t p) {
  Pixels pw = Pixels{} + p;
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    int k = alphaClass(s + i);
    if (k == 0) continue;
    Pixels sp = load<Pixels>(s + i), dp = load<Pixels>(d + i);
    if (k == 2 && p == 255) {
      store(d + i, keepAlpha(sp, dp));
    } else if (p == 255) {
      store(d + i, mixPixels(sp, dp, sp >> 24));
    } else if (k == 2) {
      store(d + i, mixPixels(sp, dp, pw));
    } else {
      store(d + i, blendPixelsExact(sp, dp, (sp >> 24) * p));
    }
  }
  for (; i < n; ++i) d[i] = blendPixel(s[i], d[i], (s[i] >> 24) * p);
}

// Source pixels through a blend mask, blended at parameter 255 in the same pass: the mask
// gives each pixel an opacity, that scales the source alpha (or 255 without transparency,
// keep = 255), and the result is the 8-bit weight of the blend.
VELT_ROW_KERNEL void maskBlendRow(uint32_t* __restrict d, const uint32_t* __restrict s,
                                  const uint32_t* __restrict m, int n, int shift, int range, uint32_t scale,
                                  uint32_t keep) {
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    PixelsS t = reinterpret_cast<PixelsS>(load<Pixels>(m + i) & 255u) + shift;
    t &= ~(t >> 31);  // below 0 -> 0
    PixelsS over = t - range;
    t = range + (over & (over >> 31));  // above range -> range
    PixelsS v = reinterpret_cast<PixelsS>((reinterpret_cast<Pixels>(t) * scale) >> 16) - 255;
    v = 255 + (v & (v >> 31));  // above 255 -> 255
    Pixels sp = load<Pixels>(s + i);
    Pixels a = reinterpret_cast<Pixels>(v);
    if (keep == 0) {  // the source alpha scaled by the opacity, rounded
      Pixels y = (sp >> 24) * a + 128;
      a = (y + (y >> 8)) >> 8;
    }
    int k = alphaClass(a << 24);
    if (k == 0) continue;
    Pixels dp = load<Pixels>(d + i);
    if (k == 2) {
      store(d + i, keepAlpha(sp, dp));
    } else {
      store(d + i, mixPixels(sp, dp, a));
    }
  }
  for (; i < n; ++i) {
    uint32_t px = maskedPixel(s[i], m[i], shift, range, scale, keep);
    d[i] = blendPixel(px, d[i], (px >> 24) * 255);
  }
}

VELT_ROW_KERNEL void brightRow(uint32_t* __restrict d, const uint32_t* __restrict s, int n, uint32_t br,
                               uint32_t bg, uint32_t bb) {
  for (int i = 0; i < n; ++i) {
    uint32_t c = s[i];
    d[i] = (c & kAlphaBits) | (div255(((c >> 16) & 255) * br) << 16) |
           (div255(((c >> 8) & 255) * bg) << 8) | div255((c & 255) * bb);
  }
}

std::vector<DrawRecord>* drawLog = nullptr;

void logDraw(DrawRecord::Op op, int handle, int dx, int dy, int sx, int sy, int w, int h, bool trans, int mask = -1,
             int level = 0, int range = 1) {
  DrawRecord r;
  r.op = op;
  r.target = surfaces.drawTarget;
  r.handle = handle;
  r.mask = mask;
  r.dx = dx, r.dy = dy, r.sx = sx, r.sy = sy, r.w = w, r.h = h;
  r.trans = trans;
  r.blendMode = surfaces.blendMode;
  r.blendParam = surfaces.blendParam;
  r.level = level, r.range = range;
  drawLog->push_back(r);
}

// Scratch rows reused between draws (the engine draws from one thread).
std::vector<uint32_t> gatherBuf;
std::vector<uint32_t> brightBuf;

uint32_t* scratch(std::vector<uint32_t>& v, size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

// How rows go into the target under the blend state of one draw.
struct Blender {
  enum Kind { kSkip, kCopy, kCopyColour, kConst, kAlpha } kind = kSkip;
  uint32_t p = 255;
  bool bright = false;

  explicit Blender(bool trans) {
    p = static_cast<uint32_t>(surfaces.blendParam);
    bright = surfaces.brightR < 255 || surfaces.brightG < 255 || surfaces.brightB < 255;
    if (surfaces.blendMode == kBlendNone) {
      p = 255;
      kind = trans ? kAlpha : kCopy;
    } else if (p == 0) {
      kind = kSkip;
    } else if (trans) {
      kind = kAlpha;
    } else {
      kind = p == 255 ? kCopyColour : kConst;
    }
  }

  void row(uint32_t* d, const uint32_t* s, int n) const {
    if (n <= 0 || kind == kSkip) return;
    if (bright) {
      uint32_t* b = scratch(brightBuf, n);
      brightRow(b, s, n, surfaces.brightR, surfaces.brightG, surfaces.brightB);
      s = b;
    }
    if (scalarOnly) {
      for (int i = 0; i < n; ++i) {
        uint32_t a = kind == kConst ? 255 : s[i] >> 24;
        d[i] = kind == kCopy ? s[i] : blendPixel(s[i], d[i], kind == kCopyColour ? kFullWeight : a * p);
      }
      return;
    }
    switch (kind) {
      case kCopy: std::memcpy(d, s, static_cast<size_t>(n) * 4); break;
      case kCopyColour: copyColourRow(d, s, n); break;
      case kConst: constRow(d, s, n, p); break;
      case kAlpha: alphaRow(d, s, n, p); break;
      case kSkip: break;
    }
  }
  // A masked row in one pass, when the blend state allows it (parameter 255, no brightness).
  bool fusesMask() const { return kind == kAlpha && p == 255 && !bright && !scalarOnly; }
};

// The draw target and its clip rectangle (target bounds within the draw area), or none.
struct Clip {
  Surface* s = nullptr;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool empty() const { return x1 >= x2 || y1 >= y2; }
};

Clip clipOfTarget() {
  Clip c;
  c.s = rawSurface(surfaces.drawTarget);
  if (!c.s) return c;
  touch(c.s);  // about to be drawn into
  c.x1 = std::max(0, surfaces.areaX1);
  c.y1 = std::max(0, surfaces.areaY1);
  c.x2 = std::min(c.s->width, surfaces.areaX2);
  c.y2 = std::min(c.s->height, surfaces.areaY2);
  return c;
}

// A source surface for reading while drawing; a copy when it is the target itself.
struct Source {
  const Surface* s = nullptr;
  Surface copy;
  Source(int handle, const Surface* target) {
    s = rawSurface(handle);
    if (s && s == target) {
      copy = *s;
      s = &copy;
    }
  }
};

// Part (sx, sy, w, h) of `src` at (dx, dy), unscaled, optionally mirrored; w, h > 0.
void drawPart(const Clip& c, const Surface& src, int64_t dx, int64_t dy, int64_t sx, int64_t sy, int64_t w,
              int64_t h, bool trans, bool flip) {
  // Source columns and rows that exist.
  int64_t c0 = std::max<int64_t>(sx, 0), c1 = std::min<int64_t>(sx + w, src.width);
  int64_t r0 = std::max<int64_t>(sy, 0), r1 = std::min<int64_t>(sy + h, src.height);
  if (c0 >= c1 || r0 >= r1) return;
  // Their destination: column c goes to dx + (c - sx), or dx + (sx + w - 1 - c) mirrored.
  int64_t x0 = flip ? dx + sx + w - c1 : dx + c0 - sx;
  int64_t x1 = x0 + (c1 - c0);
  int64_t y0 = dy + r0 - sy, y1 = dy + r1 - sy;
  x0 = std::max<int64_t>(x0, c.x1);
  x1 = std::min<int64_t>(x1, c.x2);
  y0 = std::max<int64_t>(y0, c.y1);
  y1 = std::min<int64_t>(y1, c.y2);
  if (x0 >= x1 || y0 >= y1) return;
  int n = static_cast<int>(x1 - x0);
  Blender blend(trans);
  uint32_t* buf = flip ? scratch(gatherBuf, n) : nullptr;
  for (int64_t y = y0; y < y1; ++y) {
    const uint32_t* srow = src.row(static_cast<int>(sy + (y - dy)));
    uint32_t* drow = c.s->row(static_cast<int>(y)) + x0;
    if (!flip) {
      blend.row(drow, srow + (sx + (x0 - dx)), n);
    } else {
      const uint32_t* last = srow + (sx + w - 1 - (x0 - dx));  // source of the first column
      for (int i = 0; i < n; ++i) buf[i] = *(last - i);
      blend.row(drow, buf, n);
    }
  }
}

// Part (sx, sy, sw, sh) of `src` stretched over (x1, y1)-(x2, y2), nearest neighbour:
// destination column dx samples source column sx + floor((dx - x1) * sw / (x2 - x1)), in
// 64 bits, and rows likewise; destination pixels whose sample lies outside the picture are
// left alone. Only the clipped destination is walked, so a huge rectangle costs nothing.
int drawStretched(int handle, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t sx, int64_t sy,
                  int64_t sw, int64_t sh, bool trans) {
  Clip c = clipOfTarget();
  if (!c.s) return -1;
  Source src(handle, c.s);
  if (!src.s) return -1;
  int64_t dw = x2 - x1, dh = y2 - y1;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || c.empty()) return 0;
  int64_t xa = std::max<int64_t>(x1, c.x1), xb = std::min<int64_t>(x2, c.x2);
  int64_t ya = std::max<int64_t>(y1, c.y1), yb = std::min<int64_t>(y2, c.y2);
  if (xa >= xb || ya >= yb) return 0;
  const Surface* sp = src.s;
  // Column samples; the valid ones form one run because the mapping never decreases.
  static std::vector<int> cols;
  cols.resize(static_cast<size_t>(xb - xa));
  int first = -1, last = -1;
  for (int64_t x = xa; x < xb; ++x) {
    int64_t s = sx + (x - x1) * sw / dw;
    int i = static_cast<int>(x - xa);
    if (s >= 0 && s < sp->width) {
      cols[i] = static_cast<int>(s);
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) return 0;
  int n = last - first + 1;
  Blender blend(trans);
  uint32_t* buf = scratch(gatherBuf, n);
  const int* cp = cols.data() + first;
  int64_t prevRow = -1;
  for (int64_t y = ya; y < yb; ++y) {
    int64_t s = sy + (y - y1) * sh / dh;
    if (s < 0 || s >= sp->height) continue;
    if (s != prevRow) {  // rows repeat when stretched: gather once
      const uint32_t* srow = sp->row(static_cast<int>(s));
      for (int i = 0; i < n; ++i) buf[i] = srow[cp[i]];
      prevRow = s;
    }
    blend.row(c.s->row(static_cast<int>(y)) + xa + first, buf, n);
  }
  return 0;
}

}  // namespace

namespace detail {
// Exposed for the exhaustive tests of the exact divisions.
uint32_t blendDivide(uint32_t n) { return div65025(n); }
uint32_t blendDivideFloat(uint32_t n) {
  return static_cast<uint32_t>(static_cast<float>(n) * (1.0f / 65025.0f));
}
uint32_t divide255(uint32_t x) { return div255(x); }
uint32_t roundDivide255(uint32_t x) { return mix255(x); }
void setScalarDrawing(bool on) { scalarOnly = on; }
}  // namespace detail

void setDrawTarget(int handle) {
  surfaces.drawTarget = rawSurface(handle) ? handle : kBackBuffer;
  resetDrawArea();
}

int drawTarget() { return surfaces.drawTarget; }

void setDrawLog(std::vector<DrawRecord>* log) { drawLog = log; }

void setDrawArea(int x1, int y1, int x2, int y2) {
  surfaces.areaX1 = x1;
  surfaces.areaY1 = y1;
  surfaces.areaX2 = x2;
  surfaces.areaY2 = y2;
}

void resetDrawArea() {
  surfaces.areaX1 = 0;
  surfaces.areaY1 = 0;
  surfaces.areaX2 = 1 << 30;
  surfaces.areaY2 = 1 << 30;
}

void setBlendMode(int mode, int param) {
  surfaces.blendMode = mode == kBlendNone ? kBlendNone : kBlendAlpha;
  surfaces.blendParam = std::clamp(param, 0, 255);
}

void setBright(int r, int g, int b) {
  surfaces.brightR = std::clamp(r, 0, 255);
  surfaces.brightG = std::clamp(g, 0, 255);
  surfaces.brightB = std::clamp(b, 0, 255);
}

void resetDrawState() {
  surfaces.drawTarget = kBackBuffer;
  resetDrawArea();
  surfaces.blendMode = kBlendAlpha;
  surfaces.blendParam = 255;
  setBright(255, 255, 255);
}

namespace {

void clearNow() {
  Clip c = clipOfTarget();
  if (!c.s || c.empty()) return;
  if (drawLog) logDraw(DrawRecord::kClear, -1, c.x1, c.y1, 0, 0, c.x2 - c.x1, c.y2 - c.y1, false);
  for (int y = c.y1; y < c.y2; ++y) fillRow(c.s->row(y) + c.x1, c.x2 - c.x1, kAlphaBits);
}

int partNow(int dx, int dy, int sx, int sy, int w, int h, int handle, bool trans, bool flip) {
  Clip c = clipOfTarget();
  if (!c.s || w <= 0 || h <= 0) return -1;
  Source src(handle, c.s);
  if (!src.s) return -1;
  if (drawLog && !flip) logDraw(DrawRecord::kPart, handle, dx, dy, sx, sy, w, h, trans);
  if (!c.empty()) drawPart(c, *src.s, dx, dy, sx, sy, w, h, trans, flip);
  return 0;
}

// Inverse mapping: each destination pixel centre inside the rotated bounding box is turned
// back into the picture (rotate by -angle, divide by scale) and takes the pixel it lands in.
int rotaNow(double cx, double cy, double scale, double angle, int handle, bool trans, bool flip) {
  Clip c = clipOfTarget();
  if (!c.s) return -1;
  Source src(handle, c.s);
  if (!src.s) return -1;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(scale) || !std::isfinite(angle)) return -1;
  if (scale == 0 || c.empty()) return 0;
  const Surface& s = *src.s;
  double cs = std::cos(angle), sn = std::sin(angle);
  // Exact zeros at the quarter turns keep those draws identical to unrotated ones.
  if (std::fabs(cs) < 1e-12) cs = 0;
  if (std::fabs(sn) < 1e-12) sn = 0;
  double hw = s.width * 0.5, hh = s.height * 0.5;
  double as = std::fabs(scale);
  double ex = (hw * std::fabs(cs) + hh * std::fabs(sn)) * as;
  double ey = (hw * std::fabs(sn) + hh * std::fabs(cs)) * as;
  double fx0 = std::max(std::floor(cx - ex) - 1, static_cast<double>(c.x1));
  double fx1 = std::min(std::ceil(cx + ex) + 1, static_cast<double>(c.x2));
  double fy0 = std::max(std::floor(cy - ey) - 1, static_cast<double>(c.y1));
  double fy1 = std::min(std::ceil(cy + ey) + 1, static_cast<double>(c.y2));
  if (!(fx0 < fx1) || !(fy0 < fy1)) return 0;
  int x0 = static_cast<int>(fx0), x1 = static_cast<int>(fx1);
  int y0 = static_cast<int>(fy0), y1 = static_cast<int>(fy1);
  // Source position of a destination point (X, Y) relative to the centre:
  //   u = ( X cos + Y sin) / scale + hw,  v = (-X sin + Y cos) / scale + hh.
  double ux = cs / scale, uy = sn / scale, vx = -sn / scale, vy = cs / scale;
  Blender blend(trans);
  uint32_t* buf = scratch(gatherBuf, static_cast<size_t>(x1 - x0));
  for (int y = y0; y < y1; ++y) {
    double ry = y + 0.5 - cy;
    int run = -1;  // start of the current run of covered pixels
    uint32_t* drow = c.s->row(y);
    for (int x = x0; x <= x1; ++x) {
      bool in = false;
      if (x < x1) {
        double rx = x + 0.5 - cx;
        double u = rx * ux + ry * uy + hw, v = rx * vx + ry * vy + hh;
        if (u >= 0 && v >= 0 && u < s.width && v < s.height) {
          int su = static_cast<int>(u), sv = static_cast<int>(v);
          if (flip) su = s.width - 1 - su;
          buf[x - x0] = s.row(sv)[su];
          in = true;
        }
      }
      if (in && run < 0) run = x;
      if (!in && run >= 0) {
        blend.row(drow + run, buf + (run - x0), x - run);
        run = -1;
      }
    }
  }
  return 0;
}


// Mask rule. With range R and level L the edge sits at e = floor(L * (255 + R) / 255), which
// runs from 0 to 255 + R as L runs from 0 to 255. A pixel whose mask value is m shows with
// opacity v = min(255, (clamp(m + R - e, 0, R) * ceil(255 * 65536 / R)) >> 16): fully when
// m >= e, not at all when m + R <= e, rising over the R - 1 values in between. So at L = 0
// everything shows, at L = 255 nothing does, lower mask values vanish first, and R = 1 is a
// hard edge (visible exactly when m >= e). The opacity scales the source alpha (rounded:
// (a * v + 127) / 255), and the row is blended by the current blend state as a transparent
// draw, so under kBlendNone too the destination alpha is kept.
int maskedNow(int x, int y, int handle, bool trans, int mask, int borderLevel, int borderRange) {
  Clip c = clipOfTarget();
  if (!c.s) return -1;
  Source src(handle, c.s);
  Source msk(mask, c.s);
  if (!src.s || !msk.s) return -1;
  if (c.empty()) return 0;
  if (drawLog) logDraw(DrawRecord::kMasked, handle, x, y, 0, 0, src.s->width, src.s->height, trans, mask, borderLevel, borderRange);
  int level = std::clamp(borderLevel, 0, 255);
  int range = std::clamp(borderRange, 1, 255);
  int edge = level * (255 + range) / 255;
  uint32_t scale = (255u * 65536u + static_cast<uint32_t>(range) - 1) / static_cast<uint32_t>(range);
  const Surface& s = *src.s;
  const Surface& mk = *msk.s;
  int64_t x0 = std::max<int64_t>(x, c.x1), x1 = std::min<int64_t>(int64_t{x} + s.width, c.x2);
  int64_t y0 = std::max<int64_t>(y, c.y1), y1 = std::min<int64_t>(int64_t{y} + s.height, c.y2);
  if (x0 >= x1 || y0 >= y1) return 0;
  int n = static_cast<int>(x1 - x0);
  Blender blend(true);
  bool fused = blend.fusesMask();
  int shift = range - edge;
  uint32_t keep = trans ? 0u : 255u;
  uint32_t* buf = scratch(gatherBuf, n);
  for (int64_t yy = y0; yy < y1; ++yy) {
    const uint32_t* srow = s.row(static_cast<int>(yy - y)) + (x0 - x);
    const uint32_t* mrow = mk.row(static_cast<int>(yy % mk.height));
    uint32_t* drow = c.s->row(static_cast<int>(yy)) + x0;
    // The mask is anchored at the target's top-left and tiled: walk it in unbroken pieces.
    int mx = static_cast<int>(x0 % mk.width);
    for (int i = 0; i < n;) {
      int piece = std::min(n - i, mk.width - mx);
      if (fused) {
        maskBlendRow(drow + i, srow + i, mrow + mx, piece, shift, range, scale, keep);
      } else {
        for (int k = 0; k < piece; ++k) buf[i + k] = maskedPixel(srow[i + k], mrow[mx + k], shift, range, scale, keep);
      }
      i += piece;
      mx = 0;
    }
    if (!fused) blend.row(drow, buf, n);
  }
  return 0;
}

void boxNow(int x1, int y1, int x2, int y2, uint32_t colour, bool filled) {
  Clip c = clipOfTarget();
  if (!c.s || c.empty() || x1 >= x2 || y1 >= y2) return;
  Blender blend(false);
  uint32_t px = colour | kAlphaBits;
  // A horizontal run of the box, clipped.
  auto span = [&](int64_t y, int64_t a, int64_t b) {
    if (y < c.y1 || y >= c.y2) return;
    a = std::max<int64_t>(a, c.x1);
    b = std::min<int64_t>(b, c.x2);
    if (a >= b) return;
    int n = static_cast<int>(b - a);
    uint32_t* buf = scratch(gatherBuf, n);
    std::fill(buf, buf + n, px);
    blend.row(c.s->row(static_cast<int>(y)) + a, buf, n);
  };
  if (filled) {
    for (int64_t y = std::max(y1, c.y1); y < std::min(y2, c.y2); ++y) span(y, x1, x2);
    return;
  }
  // Each outline pixel once, so blended outlines have even corners.
  span(y1, x1, x2);
  if (int64_t{y2} - 1 > y1) span(int64_t{y2} - 1, x1, x2);
  for (int64_t y = std::max<int64_t>(int64_t{y1} + 1, c.y1); y < std::min<int64_t>(int64_t{y2} - 1, c.y2); ++y) {
    span(y, x1, int64_t{x1} + 1);
    if (int64_t{x2} - 1 > x1) span(y, int64_t{x2} - 1, x2);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// A frame collected (beginFrame / endFrame).
// ---------------------------------------------------------------------------------------

namespace {

// The draw state a draw runs under (its target aside).
struct DrawState {
  int area[4] = {};
  int blendMode = kBlendAlpha, blendParam = 255, br = 255, bg = 255, bb = 255;
  static DrawState current() {
    return {{surfaces.areaX1, surfaces.areaY1, surfaces.areaX2, surfaces.areaY2},
            surfaces.blendMode, surfaces.blendParam, surfaces.brightR, surfaces.brightG, surfaces.brightB};
  }
  void apply() const {
    surfaces.areaX1 = area[0], surfaces.areaY1 = area[1], surfaces.areaX2 = area[2], surfaces.areaY2 = area[3];
    surfaces.blendMode = blendMode, surfaces.blendParam = blendParam;
    surfaces.brightR = br, surfaces.brightG = bg, surfaces.brightB = bb;
  }
  bool operator==(const DrawState&) const = default;
};

// One draw into the back buffer with everything its result depends on.
struct Recorded {
  enum Op : uint8_t { kClearOp, kPart, kStretch, kRota, kMasked, kBox, kCopy } op = kClearOp;
  int handle = -1, mask = -1;
  uint64_t version = 0, maskVersion = 0;
  DrawState state;
  int64_t v[8] = {};
  double d[4] = {};
  uint32_t colour = 0;
  bool trans = false, flip = false, filled = false;
  bool covers = false;  // writes every pixel of the back buffer whatever it held
  bool operator==(const Recorded&) const = default;
};

struct FrameRecorder {
  bool on = false;
  bool broken = false;  // made as it came (something needed the back buffer mid-frame)
  std::vector<Recorded> pending, last;
  bool lastValid = false;
  uint64_t backVersion = 0;      // the back buffer's version after the last frame was made
  std::vector<uint8_t> reads;    // by handle: a pending draw reads it
};
FrameRecorder rec;

Recorded recorded(Recorded::Op op, int handle, int mask) {
  Recorded r;
  r.op = op;
  r.handle = handle;
  r.mask = mask;
  if (const Surface* s = rawSurface(handle)) r.version = s->version;
  if (const Surface* m = rawSurface(mask)) r.maskVersion = m->version;
  r.state = DrawState::current();
  return r;
}

void markRead(int handle) {
  if (handle <= 0) return;
  if (rec.reads.size() <= static_cast<size_t>(handle)) rec.reads.resize(static_cast<size_t>(handle) + 1, 0);
  rec.reads[static_cast<size_t>(handle)] = 1;
}

void collect(const Recorded& r) {
  markRead(r.handle);
  markRead(r.mask);
  rec.pending.push_back(r);
}

// Is this draw collected rather than made? Only draws into the back buffer from other
// pictures are; for the rest the collected ones are made first where they must be.
bool collecting(int target, int handle, int mask) {
  if (!rec.on || rec.broken) return false;
  return target == kBackBuffer && handle != kBackBuffer && mask != kBackBuffer;
}

// `within` (x1, y1, x2, y2), when given, bounds a copy, which ignores the drawing area.
void make(const Recorded& r, const int64_t* within = nullptr) {
  surfaces.drawTarget = kBackBuffer;
  r.state.apply();
  const auto* v = r.v;
  switch (r.op) {
    case Recorded::kClearOp: clearNow(); break;
    case Recorded::kPart:
      partNow(int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), int(v[5]), r.handle, r.trans, r.flip);
      break;
    case Recorded::kStretch: drawStretched(r.handle, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], r.trans); break;
    case Recorded::kRota: rotaNow(r.d[0], r.d[1], r.d[2], r.d[3], r.handle, r.trans, r.flip); break;
    case Recorded::kMasked: maskedNow(int(v[0]), int(v[1]), r.handle, r.trans, r.mask, int(v[2]), int(v[3])); break;
    case Recorded::kBox: boxNow(int(v[0]), int(v[1]), int(v[2]), int(v[3]), r.colour, r.filled); break;
    case Recorded::kCopy: {
      Surface* d = rawSurface(kBackBuffer);
      const Surface* s = rawSurface(r.handle);
      if (!d || !s) break;
      touch(d);
      int64_t x1 = 0, y1 = 0, x2 = std::min(d->width, s->width), y2 = std::min(d->height, s->height);
      if (within) {
        x1 = std::max(x1, within[0]), y1 = std::max(y1, within[1]);
        x2 = std::min(x2, within[2]), y2 = std::min(y2, within[3]);
      }
      for (int64_t y = y1; y < y2 && x1 < x2; ++y)
        std::memcpy(d->row(int(y)) + x1, s->row(int(y)) + x1, static_cast<size_t>(x2 - x1) * 4);
      break;
    }
  }
}

// Makes the collected draws, the draw state kept as the caller left it.
void makePending() {
  if (rec.pending.empty()) return;
  const int target = surfaces.drawTarget;
  const DrawState state = DrawState::current();
  for (const Recorded& r : rec.pending) make(r);
  surfaces.drawTarget = target;
  state.apply();
}

// Something needs the collected draws made now: the rest of the frame is drawn as it comes.
void breakFrame() {
  if (!rec.on || rec.broken) return;
  makePending();
  rec.pending.clear();
  rec.reads.assign(rec.reads.size(), 0);
  rec.broken = true;
}

// Before a draw made at once: it may read the back buffer or write a picture that collected
// draws read.
void direct(int handle, int mask) {
  if (!rec.on || rec.broken) return;
  if (surfaces.drawTarget == kBackBuffer || handle == kBackBuffer || mask == kBackBuffer)
    breakFrame();
  else
    frameAccess(surfaces.drawTarget);
}

}  // namespace

void frameAccess(int handle) {
  if (!rec.on || rec.broken) return;
  if (handle == kBackBuffer ||
      (handle > 0 && static_cast<size_t>(handle) < rec.reads.size() && rec.reads[static_cast<size_t>(handle)]))
    breakFrame();
}

void frameFlushAll() { breakFrame(); }

void beginFrame() {
  if (drawLog) return;
  rec.on = true;
  rec.broken = false;
  rec.pending.clear();
  rec.reads.assign(rec.reads.size(), 0);
}

namespace {

// The part of the back buffer (w x h) a collected draw can write, as x1, y1, x2, y2; false for
// draws whose pixels might depend on where their drawing area starts, which are never redrawn
// in part.
bool reach(const Recorded& r, int w, int h, int64_t out[4]) {
  const auto* v = r.v;
  int64_t x1 = 0, y1 = 0, x2 = w, y2 = h;
  switch (r.op) {
    case Recorded::kClearOp: break;
    case Recorded::kPart: x1 = v[0], y1 = v[1], x2 = v[0] + v[4], y2 = v[1] + v[5]; break;
    case Recorded::kBox: x1 = v[0], y1 = v[1], x2 = v[2], y2 = v[3]; break;
    case Recorded::kCopy: x2 = std::min<int64_t>(w, v[0]), y2 = std::min<int64_t>(h, v[1]); break;
    default: return false;
  }
  if (r.op != Recorded::kCopy) {  // a copy ignores the drawing area
    x1 = std::max<int64_t>(x1, r.state.area[0]), y1 = std::max<int64_t>(y1, r.state.area[1]);
    x2 = std::min<int64_t>(x2, r.state.area[2]), y2 = std::min<int64_t>(y2, r.state.area[3]);
  }
  out[0] = std::max<int64_t>(x1, 0), out[1] = std::max<int64_t>(y1, 0);
  out[2] = std::min<int64_t>(x2, w), out[3] = std::min<int64_t>(y2, h);
  return true;
}

// When this frame's draws differ from the last frame's only in a few places, the rectangle
// the differing draws (old and new) can reach; the rest of the back buffer, still holding the
// last frame, would come out the same. The lists are matched from both ends, so draws added
// or taken away in the middle (a character typed, a button shown) count as differing too.
// False when the frame has to be drawn in full.
bool damageOnly(const Surface& back, int64_t damage[4]) {
  const auto& now = rec.pending;
  const auto& before = rec.last;
  if (now.empty() || !now.front().covers) return false;
  size_t head = 0;
  while (head < now.size() && head < before.size() && now[head] == before[head]) ++head;
  size_t tail = 0;
  while (tail < now.size() - head && tail < before.size() - head &&
         now[now.size() - 1 - tail] == before[before.size() - 1 - tail])
    ++tail;
  damage[0] = back.width, damage[1] = back.height, damage[2] = 0, damage[3] = 0;
  int64_t b[4];
  auto add = [&](const Recorded& r) {
    if (!reach(r, back.width, back.height, b)) return false;
    if (b[0] < b[2] && b[1] < b[3]) {
      damage[0] = std::min(damage[0], b[0]), damage[1] = std::min(damage[1], b[1]);
      damage[2] = std::max(damage[2], b[2]), damage[3] = std::max(damage[3], b[3]);
    }
    return true;
  };
  // Every draw of the frame is made again inside the rectangle, so each must be one that can be.
  for (const Recorded& r : now)
    if (!reach(r, back.width, back.height, b)) return false;
  for (size_t i = head; i < now.size() - tail; ++i)
    if (!add(now[i])) return false;
  for (size_t i = head; i < before.size() - tail; ++i)
    if (!add(before[i])) return false;
  // Worth it only while the rectangle is a small part of the screen.
  const int64_t area = std::max<int64_t>(0, damage[2] - damage[0]) * std::max<int64_t>(0, damage[3] - damage[1]);
  return area * 4 <= int64_t{back.width} * back.height;
}

// Makes the collected draws inside `damage` only, the draw state kept as the caller left it.
void makePendingWithin(const int64_t damage[4]) {
  const int target = surfaces.drawTarget;
  const DrawState state = DrawState::current();
  for (Recorded r : rec.pending) {
    if (r.op == Recorded::kCopy) {
      make(r, damage);
      continue;
    }
    int* a = r.state.area;
    a[0] = int(std::max<int64_t>(a[0], damage[0])), a[1] = int(std::max<int64_t>(a[1], damage[1]));
    a[2] = int(std::min<int64_t>(a[2], damage[2])), a[3] = int(std::min<int64_t>(a[3], damage[3]));
    if (a[0] < a[2] && a[1] < a[3]) make(r);
  }
  surfaces.drawTarget = target;
  state.apply();
}

}  // namespace

namespace {

// The last frames that wrote the back buffer, oldest first, each with the versions before and
// after it and the rectangle it redrew. They follow one another with nothing written between.
struct Redrawn {
  uint64_t before = 0, after = 0;
  ChangedRect rect;
};
std::vector<Redrawn> redrawnFrames;
constexpr size_t kRedrawnKept = 8;

void noteRedrawn(uint64_t before, uint64_t after, const ChangedRect& r) {
  if (after == before) return;
  if (!redrawnFrames.empty() && redrawnFrames.back().after != before) redrawnFrames.clear();
  if (redrawnFrames.size() == kRedrawnKept) redrawnFrames.erase(redrawnFrames.begin());
  redrawnFrames.push_back({before, after, r});
}

}  // namespace

bool backBufferChangesSince(uint64_t since, ChangedRect& within) {
  const Surface* back = rawSurface(kBackBuffer);
  if (!back || redrawnFrames.empty() || back->version != redrawnFrames.back().after) return false;
  if (since >= back->version) {
    within = {};
    return since == back->version;
  }
  int x1 = back->width, y1 = back->height, x2 = 0, y2 = 0;
  for (size_t i = redrawnFrames.size(); i-- > 0;) {
    const Redrawn& f = redrawnFrames[i];
    if (f.rect.w > 0 && f.rect.h > 0) {
      x1 = std::min(x1, f.rect.x), y1 = std::min(y1, f.rect.y);
      x2 = std::max(x2, f.rect.x + f.rect.w), y2 = std::max(y2, f.rect.y + f.rect.h);
    }
    if (f.before <= since) {
      within = x1 < x2 && y1 < y2 ? ChangedRect{x1, y1, x2 - x1, y2 - y1} : ChangedRect{};
      return true;
    }
  }
  return false;  // the frames kept do not reach back that far
}

bool endFrame() {
  if (!rec.on) return true;
  const Surface* back = rawSurface(kBackBuffer);
  const uint64_t versionBefore = back ? back->version : 0;
  const bool kept = !rec.broken && rec.lastValid && back && back->version == rec.backVersion;
  const bool same = kept && rec.pending == rec.last;
  if (!same) {
    int64_t damage[4];
    ChangedRect redrawn;
    if (kept && damageOnly(*back, damage)) {
      if (damage[0] < damage[2] && damage[1] < damage[3]) {
        makePendingWithin(damage);
        redrawn = {int(damage[0]), int(damage[1]), int(damage[2] - damage[0]), int(damage[3] - damage[1])};
      }
    } else {
      makePending();
      if (back) redrawn = {0, 0, back->width, back->height};
    }
    if (back) noteRedrawn(versionBefore, back->version, redrawn);
  }
  rec.on = false;
  rec.reads.assign(rec.reads.size(), 0);
  if (same) {
    rec.pending.clear();
    return false;
  }
  // The next frame may keep this one only if this one did not depend on what was there.
  rec.lastValid = !rec.broken && !rec.pending.empty() && rec.pending.front().covers;
  rec.last = std::move(rec.pending);
  rec.pending.clear();
  rec.backVersion = back ? back->version : 0;
  return true;
}

void clearDrawScreen() {
  if (collecting(surfaces.drawTarget, -1, -1)) {
    Recorded r = recorded(Recorded::kClearOp, -1, -1);
    const Surface* b = rawSurface(kBackBuffer);
    r.covers = b && surfaces.areaX1 <= 0 && surfaces.areaY1 <= 0 && surfaces.areaX2 >= b->width &&
               surfaces.areaY2 >= b->height;
    collect(r);
    return;
  }
  direct(-1, -1);
  clearNow();
}

int drawGraph(int x, int y, int handle, bool trans) {
  const Surface* s = rawSurface(handle);
  if (!s) return -1;
  return drawRectGraph(x, y, 0, 0, s->width, s->height, handle, trans, false);
}

int drawRectGraph(int dx, int dy, int sx, int sy, int w, int h, int handle, bool trans, bool flip) {
  if (collecting(surfaces.drawTarget, handle, -1)) {
    if (!rawSurface(kBackBuffer) || w <= 0 || h <= 0 || !rawSurface(handle)) return -1;
    Recorded r = recorded(Recorded::kPart, handle, -1);
    r.v[0] = dx, r.v[1] = dy, r.v[2] = sx, r.v[3] = sy, r.v[4] = w, r.v[5] = h;
    r.trans = trans, r.flip = flip;
    collect(r);
    return 0;
  }
  direct(handle, -1);
  return partNow(dx, dy, sx, sy, w, h, handle, trans, flip);
}

namespace {
int stretched(int handle, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t sx, int64_t sy, int64_t sw,
              int64_t sh, bool trans) {
  if (collecting(surfaces.drawTarget, handle, -1)) {
    if (!rawSurface(kBackBuffer) || !rawSurface(handle)) return -1;
    Recorded r = recorded(Recorded::kStretch, handle, -1);
    r.v[0] = x1, r.v[1] = y1, r.v[2] = x2, r.v[3] = y2, r.v[4] = sx, r.v[5] = sy, r.v[6] = sw, r.v[7] = sh;
    r.trans = trans;
    collect(r);
    return 0;
  }
  direct(handle, -1);
  return drawStretched(handle, x1, y1, x2, y2, sx, sy, sw, sh, trans);
}
}  // namespace

int drawExtendGraph(int x1, int y1, int x2, int y2, int handle, bool trans) {
  const Surface* s = rawSurface(handle);
  if (!s) return -1;
  return stretched(handle, x1, y1, x2, y2, 0, 0, s->width, s->height, trans);
}

int drawRectExtendGraph(int x1, int y1, int x2, int y2, int sx, int sy, int sw, int sh, int handle,
                        bool trans) {
  return stretched(handle, x1, y1, x2, y2, sx, sy, sw, sh, trans);
}

int drawRotaGraph(double cx, double cy, double scale, double angle, int handle, bool trans, bool flip) {
  if (collecting(surfaces.drawTarget, handle, -1)) {
    if (!rawSurface(kBackBuffer) || !rawSurface(handle)) return -1;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(scale) || !std::isfinite(angle)) return -1;
    Recorded r = recorded(Recorded::kRota, handle, -1);
    r.d[0] = cx, r.d[1] = cy, r.d[2] = scale, r.d[3] = angle;
    r.trans = trans, r.flip = flip;
    collect(r);
    return 0;
  }
  direct(handle, -1);
  return rotaNow(cx, cy, scale, angle, handle, trans, flip);
}

int drawBlendGraph(int x, int y, int handle, bool trans, int mask, int borderLevel, int borderRange) {
  if (collecting(surfaces.drawTarget, handle, mask)) {
    if (!rawSurface(kBackBuffer) || !rawSurface(handle) || !rawSurface(mask)) return -1;
    Recorded r = recorded(Recorded::kMasked, handle, mask);
    r.v[0] = x, r.v[1] = y, r.v[2] = borderLevel, r.v[3] = borderRange;
    r.trans = trans;
    collect(r);
    return 0;
  }
  direct(handle, mask);
  return maskedNow(x, y, handle, trans, mask, borderLevel, borderRange);
}

void drawBox(int x1, int y1, int x2, int y2, uint32_t colour, bool filled) {
  if (collecting(surfaces.drawTarget, -1, -1)) {
    Recorded r = recorded(Recorded::kBox, -1, -1);
    r.v[0] = x1, r.v[1] = y1, r.v[2] = x2, r.v[3] = y2;
    r.colour = colour, r.filled = filled;
    collect(r);
    return;
  }
  direct(-1, -1);
  boxNow(x1, y1, x2, y2, colour, filled);
}

int getDrawScreenGraph(int x1, int y1, int x2, int y2, int dest) {
  frameAccess(surfaces.drawTarget);
  frameAccess(dest);
  Surface* t = rawSurface(surfaces.drawTarget);
  Surface* d = rawSurface(dest);
  if (!t || !d || x1 >= x2 || y1 >= y2) return -1;
  touch(d);
  // Target pixel (x, y) goes to (x - x1, y - y1) of dest, where both exist.
  int64_t a = std::max(x1, 0), b = std::min<int64_t>({x2, t->width, int64_t{x1} + d->width});
  int64_t top = std::max(y1, 0), bottom = std::min<int64_t>({y2, t->height, int64_t{y1} + d->height});
  for (int64_t y = top; y < bottom && a < b; ++y) {
    std::memmove(d->row(static_cast<int>(y - y1)) + (a - x1), t->row(static_cast<int>(y)) + a,
                 static_cast<size_t>(b - a) * 4);
  }
  return 0;
}

int copySurface(int dest, int src) {
  Surface* d = rawSurface(dest);
  const Surface* s = rawSurface(src);
  if (!d || !s) return -1;
  if (d == s) return 0;
  if (collecting(dest, src, -1)) {
    Recorded r = recorded(Recorded::kCopy, src, -1);
    r.v[0] = s->width, r.v[1] = s->height;
    r.covers = s->width >= d->width && s->height >= d->height;
    collect(r);
    return 0;
  }
  frameAccess(src);
  frameAccess(dest);
  touch(d);
  int w = std::min(d->width, s->width), h = std::min(d->height, s->height);
  for (int y = 0; y < h; ++y) std::memcpy(d->row(y), s->row(y), static_cast<size_t>(w) * 4);
  return 0;
}

bool changedRect(const uint32_t* before, const uint32_t* after, int w, int h, ChangedRect& out) {
  return changedRect(before, after, w, h, w, out);
}

bool changedRect(const uint32_t* before, const uint32_t* after, int w, int h, int stride, ChangedRect& out) {
  if (w <= 0 || h <= 0) return false;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  auto rowOf = [stride](const uint32_t* p, int y) { return p + static_cast<size_t>(y) * stride; };
  auto rowSame = [&](int y) { return std::memcmp(rowOf(before, y), rowOf(after, y), rowBytes) == 0; };
  int top = 0, bottom = h - 1;
  while (top < h && rowSame(top)) ++top;
  if (top == h) return false;
  while (bottom > top && rowSame(bottom)) --bottom;
  int left = w, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uint32_t* a = rowOf(before, y);
    const uint32_t* b = rowOf(after, y);
    int x0 = 0;
    while (x0 < left && a[x0] == b[x0]) ++x0;  // only a column left of those found matters
    left = std::min(left, x0);
    int x1 = w - 1;
    while (x1 > right && a[x1] == b[x1]) --x1;
    right = std::max(right, x1);
  }
  out = ChangedRect{left, top, right - left + 1, bottom - top + 1};
  return true;
}

}  // namespace velt::kit
