// The engine's compressed image format: dictionary, run-length and byte-delta stages.
#include "resources/image_codec.h"

#include "core/bytes.h"
#include "kit/kit.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velt::resources {

namespace {


// The most one packed byte can grow into in the dictionary stage (a three-byte token of
// 4096 bytes plus its share of a flag byte), and in the run-length stage (a six-byte token
// of 8192 four-byte elements). Headers that promise more than that lie about their sizes.
constexpr uint64_t kDictionaryGrowth = 1400;
constexpr uint64_t kRunLengthGrowth = 5462;
// The run-length stage reads at most three bytes per byte it writes (a one-byte run of one
// element); a larger stage size is data nothing would ever read, only an allocation.
constexpr uint64_t kRunLengthInputPerByte = 3;

// Copies n bytes from `dist` bytes back; overlapping copies repeat the pattern. The span
// [op - dist, op) is periodic, so it can be copied in chunks that double each time.
inline void copyMatch(uint8_t* out, size_t op, size_t dist, size_t n) {
  uint8_t* dst = out + op;
  const uint8_t* src = dst - dist;
  if (dist >= n) {
    std::memcpy(dst, src, n);
  } else if (dist == 1) {
    std::memset(dst, *src, n);
  } else {
    size_t done = 0;
    size_t chunk = dist;
    while (done < n) {
      size_t k = std::min(chunk, n - done);
      std::memcpy(dst + done, src, k);
      done += k;
      chunk = dist + done;  // [src, dst + done) is still one period pattern
      chunk -= chunk % dist;
    }
  }
}

}  // namespace

bool parseImageHeader(const uint8_t* data, size_t size, ImageHeader& h, std::string& why) {
  if (size < kImageHeaderSize) {
    why = "image data too short for its header (" + std::to_string(size) + " bytes)";
    return false;
  }
  h.flags = data[2];
  h.bytesPerPixel = data[3];
  h.packedSize = get32(data + 4);
  h.stage1Size = get32(data + 8);
  h.width = get16(data + 12);
  h.height = get16(data + 14);
  if (h.bytesPerPixel != 4) {
    why = "image has " + std::to_string(h.bytesPerPixel) + " bytes per pixel (only 4 are used)";
    return false;
  }
  if (h.width == 0 || h.height == 0) {
    why = "image has no pixels (" + std::to_string(h.width) + "x" + std::to_string(h.height) + ")";
    return false;
  }
  // The size decides the allocation, so it is checked before anything is allocated.
  if (!kit::pictureSizeAllowed(h.width, h.height)) {
    why = "image size " + std::to_string(h.width) + "x" + std::to_string(h.height) +
          " is larger than the " + std::to_string(kit::kMaxPicturePixels) + " pixels a picture may have";
    return false;
  }
  if (h.packedSize > size - kImageHeaderSize) {
    why = "image packed size " + std::to_string(h.packedSize) + " runs past the entry's " +
          std::to_string(size - kImageHeaderSize) + " bytes";
    return false;
  }
  const uint64_t unpacked = h.unpackedSize();
  const uint64_t dictMax = uint64_t(h.packedSize) * kDictionaryGrowth + 4096;
  if (h.flags & kImageFlagRunLength) {
    if (h.stage1Size > dictMax || h.stage1Size > unpacked * kRunLengthInputPerByte + 64 ||
        unpacked > uint64_t(h.stage1Size) * kRunLengthGrowth + 4) {
      why = "image sizes disagree with the data (stage size " + std::to_string(h.stage1Size) +
            ", packed " + std::to_string(h.packedSize) + ")";
      return false;
    }
  } else if (unpacked > dictMax) {
    why = "image sizes disagree with the data (" + std::to_string(h.width) + "x" +
          std::to_string(h.height) + " from " + std::to_string(h.packedSize) + " packed bytes)";
    return false;
  }
  return true;
}

namespace {

// Room the fast paths of the dictionary stage need: they copy whole words and may write up
// to this many bytes past a token's end (bytes the next tokens overwrite) and read up to
// this many bytes past its input.
constexpr size_t kSlack = 64;

inline void copy8(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 8); }
inline void copy16(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 16); }

// A match of `len` bytes from `dist` back where the output has kSlack bytes to spare after it.
// Far sources go in 16- or 8-byte words (each word reads only bytes written before it);
// near ones repeat their period: the first 8 bytes one by one, then words from the nearest
// multiple of the period that is at least 8 bytes back.
inline void copyMatchFast(uint8_t* dst, size_t dist, size_t len) {
  const uint8_t* src = dst - dist;
  if (dist >= 16) {
    for (size_t i = 0; i < len; i += 16) copy16(dst + i, src + i);
  } else if (dist >= 8) {
    for (size_t i = 0; i < len; i += 8) copy8(dst + i, src + i);
  } else if (dist == 1) {
    std::memset(dst, *src, len);
  } else {
    for (size_t i = 0; i < 8; ++i) dst[i] = src[i];
    const size_t period = dist * ((8 + dist - 1) / dist);
    for (size_t i = 8; i < len; i += 8) copy8(dst + i, dst + i - period);
  }
}

}  // namespace

namespace {

// The flag byte of the next eight items sits in the top bits of a word with a marker bit
// below it; each item shifts it left once, and when only the marker is left the byte is used up.
constexpr uint32_t kFlagsUsedUp = 0x80000000u;
inline uint32_t loadFlags(uint8_t byte) { return uint32_t(byte) << 24 | 0x00800000u; }

// Lengths of the three-byte token by its last byte: three more than the byte, except the
// three top values, which stand for 256, 1024 and 4096.
constexpr auto kLongLengths = [] {
  std::array<uint16_t, 256> t{};
  for (unsigned l = 0; l < 256; ++l) t[l] = uint16_t(l + 3);
  t[0xFD] = 256;
  t[0xFE] = 1024;
  t[0xFF] = 4096;
  return t;
}();

// How each item reads, by its first byte, from the item's first four bytes taken big-endian
// (first byte on top): the distance is (bits >> distShift & distMask) + distBase, the length
// (bits >> lenShift & lenMask) + lenBase, and the item is `size` bytes long. Index 256 stands
// for a literal: one byte long, one byte out (its distance only keeps it off the near path).
// A three-byte token's length comes out as its last byte plus three; the three top values
// (256-258) are then looked up like the other lengths of that token.
struct ItemForms {
  uint8_t distShift[257], lenShift[257], lenMask[257], lenBase[257], distBase[257], size[257];
  uint16_t distMask[257];
};
constexpr ItemForms kItemForms = [] {
  ItemForms f{};
  auto set = [&f](unsigned i, int ds, int dm, int db, int ls, int lm, int lb, int size) {
    f.distShift[i] = uint8_t(ds);
    f.distMask[i] = uint16_t(dm);
    f.distBase[i] = uint8_t(db);
    f.lenShift[i] = uint8_t(ls);
    f.lenMask[i] = uint8_t(lm);
    f.lenBase[i] = uint8_t(lb);
    f.size[i] = uint8_t(size);
  };
  for (unsigned t = 0; t < 256; ++t) {
    if (t < 0x80) set(t, 26, 0x1F, 1, 24, 0x03, 2, 1);        // 0ddddd ll
    else if (t < 0xC0) set(t, 20, 0x3FF, 1, 16, 0x0F, 3, 2);  // 10dddddd dddd llll
    else set(t, 16, 0x3FFF, 1, 8, 0xFF, 3, 3);                // 11dddddd dddddddd llllllll
  }
  set(256, 0, 0, 16, 0, 0, 1, 1);
  return f;
}();

[[gnu::noinline, gnu::cold]] bool matchBeforeStart(size_t op, size_t dist, std::string& why) {
  why = "match at output byte " + std::to_string(op) + " reaches " + std::to_string(dist) +
        " bytes back, before the start of the output";
  return false;
}

struct DictionaryCursor {
  size_t ip = 0, op = 0;
  uint32_t flags = kFlagsUsedUp;
};

// The dictionary stage far from both ends, where every item's reads and writes fit without
// further checks. Every form is read through the same table steps, and literals and matches
// share one copy (two 16-byte words; more only for matches longer than 32 bytes), so the
// processor seldom guesses a branch wrong. Returns the distance of a match that reaches
// before the start of the output, or 0 once the cursor is near either end.
size_t unpackDictionaryRoomy(const uint8_t* in, size_t inSize, uint8_t* out, size_t target,
                             DictionaryCursor& c) {
  if (inSize <= kSlack || target <= 4096 + kSlack) return 0;
  const size_t ipEnd = inSize - kSlack, opEnd = target - 4096 - kSlack;
  size_t ip = c.ip, op = c.op;
  uint32_t flags = c.flags;
  size_t bad = 0;
  while (ip < ipEnd && op < opEnd) {
    if (flags == kFlagsUsedUp) flags = loadFlags(in[ip++]);
    const uint32_t token = flags >> 31;
    flags <<= 1;
    uint8_t* dst = out + op;
    const uint32_t bits = __builtin_bswap32(get32(in + ip));
    const uint32_t form = token ? bits >> 24 : 256u;
    if ((form & 0x83) == 3) [[unlikely]] {  // a literal run: 9 to 40 bytes
      std::memcpy(dst, in + ip + 1, 40);
      const size_t run = (form >> 2) + 9;
      ip += run + 1;
      op += run;
      continue;
    }
    const size_t dist = ((bits >> kItemForms.distShift[form]) & kItemForms.distMask[form]) +
                        kItemForms.distBase[form];
    size_t len = ((bits >> kItemForms.lenShift[form]) & kItemForms.lenMask[form]) +
                 kItemForms.lenBase[form];
    if (len >= 256) [[unlikely]] len = kLongLengths[len - 3];
    if ((dist > op) & (token != 0)) [[unlikely]] {
      bad = dist;
      break;
    }
    const uint8_t* src = token ? dst - dist : in + ip;
    ip += kItemForms.size[form];
    op += len;
    if (dist < 16) [[unlikely]] {
      copyMatchFast(dst, dist, len);
      continue;
    }
    copy16(dst, src);
    copy16(dst + 16, src + 16);
    for (size_t i = 32; i < len; i += 16) copy16(dst + i, src + i);
  }
  c.ip = ip;
  c.op = op;
  c.flags = flags;
  return bad;
}

}  // namespace

bool unpackDictionary(const uint8_t* in, size_t inSize, uint8_t* out, size_t target, std::string& why) {
  DictionaryCursor c;
  if (const size_t bad = unpackDictionaryRoomy(in, inSize, out, target, c))
    return matchBeforeStart(c.op, bad, why);
  size_t ip = c.ip, op = c.op;
  uint32_t flags = c.flags;
  // The rest, one item at a time with every read and write checked.
  while (op < target) {
    if (flags == kFlagsUsedUp) {
      if (ip >= inSize) goto ended;
      flags = loadFlags(in[ip++]);
    }
    const bool token = int32_t(flags) < 0;
    flags <<= 1;
    if (ip >= inSize) goto ended;
    if (!token) {
      out[op++] = in[ip++];
      continue;
    }
    const unsigned t = in[ip++];
    size_t len, dist;
    if (t < 0x80) {
      if ((t & 3) == 3) {
        const size_t run = (t >> 2) + 9;
        const size_t n = std::min<size_t>(run, target - op);
        if (inSize - ip < n) goto ended;
        std::memcpy(out + op, in + ip, n);
        ip += run;
        op += n;
        continue;
      }
      len = (t & 3) + 2;
      dist = (t >> 2) + 1;
    } else if (!(t & 0x40)) {
      if (ip >= inSize) goto ended;
      const unsigned u = in[ip++];
      len = (u & 0x0F) + 3;
      dist = ((t & 0x3F) << 4) + (u >> 4) + 1;
    } else {
      if (inSize - ip < 2) goto ended;
      const unsigned u = in[ip++];
      const unsigned l = in[ip++];
      dist = ((t & 0x3F) << 8) + u + 1;
      len = kLongLengths[l];
    }
    if (dist > op) return matchBeforeStart(op, dist, why);
    const size_t n = std::min(len, target - op);
    copyMatch(out, op, dist, n);
    op += n;
  }
  return true;
ended:
  why = "dictionary data ends after " + std::to_string(op) + " of " + std::to_string(target) +
        " bytes";
  return false;
}

bool unpackRunLength(const uint8_t* in, size_t inSize, uint8_t* out, size_t target, std::string& why) {
  size_t ip = 0, op = 0;
  while (op < target) {
    if (ip >= inSize) break;
    const unsigned c = in[ip++];
    if (c < 0x80) {
      const size_t n = (c & 0x7F) + 1;
      const size_t k = std::min(n, target - op);
      if (inSize - ip < k) break;
      std::memcpy(out + op, in + ip, k);
      ip += n;
      op += k;
      continue;
    }
    if (ip >= inSize) break;
    const unsigned d = in[ip++];
    size_t count = ((c & 0x1F) << 8) + d + 1;
    const size_t w = ((c >> 5) & 3) + 1;
    if (inSize - ip < w) break;
    const uint8_t* elem = in + ip;
    ip += w;
    // A run that would pass the end is cut to the whole elements that still fit.
    if (count * w > target - op) count = (target - op) / w;
    if (w == 1) {
      std::memset(out + op, elem[0], count);
    } else if (count > 0) {
      // One element, then the run repeats it in copies that double in length.
      std::memcpy(out + op, elem, w);
      copyMatch(out, op + w, w, (count - 1) * w);
    }
    op += count * w;
  }
  if (op < target) {
    why = "run-length data ends after " + std::to_string(op) + " of " + std::to_string(target) +
          " bytes";
    return false;
  }
  return true;
}

void undoDelta(uint8_t* data, size_t size) {
  // Each of the four byte channels is a running sum. Four pixels at a time: a prefix sum
  // within the 16 bytes (adding the vector shifted by one pixel, then by two), plus the last
  // pixel before them; byte lanes add without carries into their neighbours.
  typedef uint8_t Bytes16 __attribute__((vector_size(16)));
  if (size < 8) {
    for (size_t i = 4; i < size; ++i) data[i] = uint8_t(data[i] + data[i - 4]);
    return;
  }
  const Bytes16 zero = {};
  Bytes16 last = {};  // the previous pixel in every lane
  std::memcpy(&last, data, 4);
  last = __builtin_shufflevector(last, last, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
  size_t i = 4;
  for (; i + 16 <= size; i += 16) {
    Bytes16 v;
    std::memcpy(&v, data + i, 16);
    v += __builtin_shufflevector(zero, v, 0, 1, 2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27);
    v += __builtin_shufflevector(zero, v, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    v += last;
    std::memcpy(data + i, &v, 16);
    last = __builtin_shufflevector(v, v, 12, 13, 14, 15, 12, 13, 14, 15, 12, 13, 14, 15, 12, 13, 14, 15);
  }
  for (; i < size; ++i) data[i] = uint8_t(data[i] + data[i - 4]);
}

bool decodeImage(const uint8_t* data, size_t size, uint8_t* out, size_t outSize, std::string& why) {
  ImageHeader h;
  if (!parseImageHeader(data, size, h, why)) return false;
  const size_t unpacked = h.unpackedSize();
  if (outSize != unpacked) {
    why = "image output buffer has the wrong size";
    return false;
  }
  const uint8_t* packed = data + kImageHeaderSize;
  if (h.flags & kImageFlagRunLength) {
    std::vector<uint8_t> stage1(h.stage1Size);
    if (!unpackDictionary(packed, h.packedSize, stage1.data(), stage1.size(), why)) return false;
    if (!unpackRunLength(stage1.data(), stage1.size(), out, unpacked, why)) return false;
  } else {
    if (!unpackDictionary(packed, h.packedSize, out, unpacked, why)) return false;
  }
  if (h.flags & kImageFlagDelta) undoDelta(out, unpacked);
  return true;
}

bool decodeImage(const uint8_t* data, size_t size, std::vector<uint8_t>& out, int& width, int& height,
                 std::string& why) {
  ImageHeader h;
  if (!parseImageHeader(data, size, h, why)) return false;
  out.resize(h.unpackedSize());
  width = h.width;
  height = h.height;
  return decodeImage(data, size, out.data(), out.size(), why);
}

// ---------------------------------------------------------------------------------------
// Encoder
// ---------------------------------------------------------------------------------------

namespace {

constexpr size_t kMaxDistance = 16384;
constexpr size_t kMaxMatch = 4096;
constexpr int kHashBits = 16;
constexpr size_t kChainSize = 32768;  // power of two above kMaxDistance

inline uint32_t hash3(const uint8_t* p) {
  const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Bytes a match costs (the flag bit aside) and the length one token can carry.
inline size_t tokenLength(size_t len, size_t dist) {
  if (len <= 4 && dist <= 32) return len;
  if (len <= 18 && dist <= 1024) return len;
  if (len >= 4096) return 4096;
  if (len >= 1024) return 1024;
  if (len >= 256) return 256;
  return std::min<size_t>(len, 255);
}
inline int tokenCost(size_t len, size_t dist) {
  if (len <= 4 && dist <= 32) return 1;
  if (len <= 18 && dist <= 1024) return 2;
  return 3;
}

struct Match {
  size_t len = 0;
  size_t dist = 0;
  long gain = 0;  // bytes saved against literals
};

class DictionaryPacker {
 public:
  DictionaryPacker(const uint8_t* in, size_t n, int depth)
      : in_(in), n_(n), depth_(depth), head_(size_t(1) << kHashBits, -1), prev_(kChainSize, -1) {}

  std::vector<uint8_t> run() {
    out_.reserve(n_ / 2 + 64);
    size_t p = 0;
    size_t litStart = 0;
    Match m = find(p);
    while (p < n_) {
      if (m.gain <= 0) {
        insert(p);
        ++p;
        if (p < n_) m = find(p);
        continue;
      }
      // One step of lazy evaluation: a better match one byte on wins over this one.
      if (p + 1 < n_) {
        insert(p);
        Match next = find(p + 1);
        if (next.gain > m.gain) {
          ++p;
          m = next;
          continue;
        }
        flushLiterals(litStart, p);
        emitMatch(m);
        for (size_t q = p + 1; q < p + m.len; ++q) insert(q);
      } else {
        flushLiterals(litStart, p);
        emitMatch(m);
      }
      p += m.len;
      litStart = p;
      if (p < n_) m = find(p);
    }
    flushLiterals(litStart, n_);
    return std::move(out_);
  }

 private:
  void insert(size_t p) {
    if (p + 3 > n_ || long(p) <= lastInserted_) return;
    lastInserted_ = long(p);
    const uint32_t h = hash3(in_ + p);
    prev_[p & (kChainSize - 1)] = head_[h];
    head_[h] = long(p);
  }

  Match find(size_t p) const {
    Match best;
    const size_t maxLen = std::min(kMaxMatch, n_ - p);
    if (maxLen < 2) return best;
    auto consider = [&](size_t len, size_t dist) {
      const size_t tl = tokenLength(len, dist);
      const long gain = long(tl) - tokenCost(tl, dist);
      if (gain > best.gain) best = {tl, dist, gain};
    };
    if (maxLen >= 3) {
      long cand = head_[hash3(in_ + p)];
      int depth = depth_;
      size_t bestLen = 0;
      while (cand >= 0 && depth-- > 0) {
        const size_t c = size_t(cand);
        if (c >= p || p - c > kMaxDistance) break;
        if (bestLen < maxLen && in_[c + bestLen] == in_[p + bestLen]) {
          size_t len = 0;
          while (len < maxLen && in_[c + len] == in_[p + len]) ++len;
          if (len >= 3) {
            consider(len, p - c);
            bestLen = std::max(bestLen, len);
            if (len == maxLen) break;
          }
        }
        const long nxt = prev_[c & (kChainSize - 1)];
        if (nxt >= cand) break;
        cand = nxt;
      }
    }
    // Two-byte matches nearby fit in one byte; the hash chains only see three.
    if (best.gain < 1) {
      for (size_t d = 1; d <= 32 && d <= p; ++d)
        if (in_[p - d] == in_[p] && in_[p - d + 1] == in_[p + 1]) {
          consider(2, d);
          break;
        }
    }
    return best;
  }

  void beginItem(bool token) {
    if (items_ % 8 == 0) {
      flagPos_ = out_.size();
      out_.push_back(0);
    }
    if (token) out_[flagPos_] |= uint8_t(0x80 >> (items_ % 8));
    ++items_;
  }

  void flushLiterals(size_t from, size_t to) {
    while (to - from >= 9) {
      const size_t k = std::min<size_t>(to - from, 40);
      beginItem(true);
      out_.push_back(uint8_t(((k - 9) << 2) | 3));
      out_.insert(out_.end(), in_ + from, in_ + from + k);
      from += k;
    }
    for (; from < to; ++from) {
      beginItem(false);
      out_.push_back(in_[from]);
    }
  }

  void emitMatch(const Match& m) {
    beginItem(true);
    const size_t d = m.dist - 1;
    if (m.len <= 4 && m.dist <= 32) {
      out_.push_back(uint8_t((d << 2) | (m.len - 2)));
    } else if (m.len <= 18 && m.dist <= 1024) {
      out_.push_back(uint8_t(0x80 | (d >> 4)));
      out_.push_back(uint8_t(((d & 0x0F) << 4) | (m.len - 3)));
    } else {
      out_.push_back(uint8_t(0xC0 | (d >> 8)));
      out_.push_back(uint8_t(d & 0xFF));
      out_.push_back(m.len == 4096 ? 0xFF : m.len == 1024 ? 0xFE : m.len == 256 ? 0xFD
                                                                              : uint8_t(m.len - 3));
    }
  }

  const uint8_t* in_;
  size_t n_;
  int depth_;
  std::vector<long> head_;
  std::vector<long> prev_;
  std::vector<uint8_t> out_;
  size_t items_ = 0;
  size_t flagPos_ = 0;
  long lastInserted_ = -1;
};

}  // namespace

std::vector<uint8_t> packDictionary(const uint8_t* in, size_t size, int chainDepth) {
  return DictionaryPacker(in, size, std::max(1, chainDepth)).run();
}

std::vector<uint8_t> packRunLength(const uint8_t* in, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n / 2 + 16);
  size_t i = 0, litStart = 0;
  auto flush = [&](size_t to) {
    while (litStart < to) {
      const size_t k = std::min<size_t>(to - litStart, 128);
      out.push_back(uint8_t(k - 1));
      out.insert(out.end(), in + litStart, in + litStart + k);
      litStart += k;
    }
  };
  while (i < n) {
    size_t bestW = 0, bestCount = 0;
    long bestSave = 1;  // a run must save at least two bytes over leaving them literal
    for (size_t w : {4u, 2u, 1u, 3u}) {
      if (i + 2 * w > n) continue;
      size_t count = 1;
      while (count < 8192 && i + (count + 1) * w <= n &&
             std::memcmp(in + i + count * w, in + i, w) == 0)
        ++count;
      const long save = long(count * w) - long(2 + w);
      if (save > bestSave) {
        bestSave = save;
        bestW = w;
        bestCount = count;
      }
    }
    if (!bestW) {
      ++i;
      continue;
    }
    flush(i);
    const size_t c = bestCount - 1;
    out.push_back(uint8_t(0x80 | ((bestW - 1) << 5) | (c >> 8)));
    out.push_back(uint8_t(c & 0xFF));
    out.insert(out.end(), in + i, in + i + bestW);
    i += bestCount * bestW;
    litStart = i;
  }
  flush(n);
  return out;
}

void applyDelta(uint8_t* data, size_t size) {
  for (size_t i = size; i-- > 4;) data[i] = uint8_t(data[i] - data[i - 4]);
}

std::vector<uint8_t> encodeImage(const uint8_t* pixels, int width, int height,
                                 const EncodeOptions& options) {
  const size_t size = size_t(width) * height * 4;
  std::vector<uint8_t> delta;
  auto stageInput = [&](int flags) -> const uint8_t* {
    if (!(flags & kImageFlagDelta)) return pixels;
    if (delta.empty()) {
      delta.assign(pixels, pixels + size);
      applyDelta(delta.data(), size);
    }
    return delta.data();
  };
  std::vector<uint8_t> best;
  const int tries[4] = {0, kImageFlagDelta, kImageFlagRunLength,
                        kImageFlagRunLength | kImageFlagDelta};
  for (int flags : tries) {
    if (options.stages >= 0 && flags != (options.stages & 0xC0)) continue;
    const uint8_t* src = stageInput(flags);
    std::vector<uint8_t> rle;
    std::vector<uint8_t> packed;
    if (flags & kImageFlagRunLength) {
      rle = packRunLength(src, size);
      packed = packDictionary(rle.data(), rle.size(), options.chainDepth);
    } else {
      packed = packDictionary(src, size, options.chainDepth);
    }
    if (!best.empty() && packed.size() + kImageHeaderSize >= best.size()) continue;
    std::vector<uint8_t> img(kImageHeaderSize + packed.size());
    img[2] = uint8_t(flags);
    img[3] = 4;
    put32(&img[4], uint32_t(packed.size()));
    put32(&img[8], uint32_t(rle.size()));
    put16(&img[12], uint32_t(width));
    put16(&img[14], uint32_t(height));
    std::memcpy(img.data() + kImageHeaderSize, packed.data(), packed.size());
    best = std::move(img);
  }
  return best;
}

}  // namespace velt::resources
