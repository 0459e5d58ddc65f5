// The compressed image format: round trips through the encoder and hand-made streams.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "resources/image_codec.h"

namespace velt::resources {
namespace {

std::vector<uint8_t> header(int flags, uint32_t packed, uint32_t stage1, int w, int h, int bpp = 4) {
  std::vector<uint8_t> v(16, 0);
  v[2] = uint8_t(flags);
  v[3] = uint8_t(bpp);
  for (int i = 0; i < 4; ++i) v[4 + i] = uint8_t(packed >> (8 * i));
  for (int i = 0; i < 4; ++i) v[8 + i] = uint8_t(stage1 >> (8 * i));
  v[12] = uint8_t(w), v[13] = uint8_t(w >> 8), v[14] = uint8_t(h), v[15] = uint8_t(h >> 8);
  return v;
}

std::vector<uint8_t> image(int flags, const std::vector<uint8_t>& packed, uint32_t stage1, int w, int h) {
  auto v = header(flags, uint32_t(packed.size()), stage1, w, h);
  v.insert(v.end(), packed.begin(), packed.end());
  return v;
}

// Pictures of the kinds games hold: noise, smooth gradients, flat transparent areas.
std::vector<uint8_t> picture(const std::string& kind, int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      if (kind == "noise") {
        for (int c = 0; c < 4; ++c) p[c] = uint8_t(rng());
      } else if (kind == "gradient") {
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y), p[3] = 255;
      } else if (kind == "sprite") {  // a disc on a transparent field
        const int dx = x - w / 2, dy = y - h / 2;
        const bool in = dx * dx + dy * dy < (w * w) / 9;
        p[0] = in ? uint8_t(x * 3) : 0, p[1] = in ? 90 : 0, p[2] = in ? uint8_t(y) : 0;
        p[3] = in ? 255 : 0;
      } else {  // stripes: repeats at distances the short tokens cannot reach
        const uint8_t v = uint8_t((x / 37) * 40 + (y % 3));
        p[0] = v, p[1] = uint8_t(v ^ 0x55), p[2] = uint8_t(x & 0xF0), p[3] = 255;
      }
    }
  return px;
}

TEST(ImageCodec, EncoderRoundTripsEveryStageChoice) {
  struct Size {
    int w, h;
  };
  for (const char* kind : {"noise", "gradient", "sprite", "stripes"})
    for (Size s : {Size{1, 1}, Size{3, 7}, Size{64, 48}, Size{300, 37}})
      for (int stages : {-1, 0, 0x40, 0x80, 0xC0}) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                     " stages " + std::to_string(stages));
        const auto px = picture(kind, s.w, s.h);
        EncodeOptions opt;
        opt.stages = stages;
        const auto enc = encodeImage(px.data(), s.w, s.h, opt);
        std::vector<uint8_t> out;
        int w = 0, h = 0;
        std::string why;
        ASSERT_TRUE(decodeImage(enc.data(), enc.size(), out, w, h, why)) << why;
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
        EXPECT_TRUE(out == px);
      }
}

// Random token streams of every form (literals, literal runs, near and far matches of every
// length, periods 1 to 20 among them) against a byte-by-byte reading of the same tokens: the
// word-sized and overlapped copies must give the same bytes, near the ends too.
TEST(ImageCodec, DictionaryCopiesMatchBytewiseReading) {
  std::mt19937 rng(17);
  auto pick = [&rng](unsigned n) { return unsigned(rng() % n); };
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<uint8_t> packed, want;
    const size_t size = 2000 + pick(60000);
    while (want.size() < size) {
      const size_t flagAt = packed.size();
      packed.push_back(0);
      for (int bit = 0; bit < 8 && want.size() < size; ++bit) {
        const size_t op = want.size();
        unsigned form = op == 0 ? 0 : pick(trial % 4 == 0 ? 2 : 6);  // some streams mostly literals
        if (form == 0) {
          packed.push_back(uint8_t(rng()));
          want.push_back(packed.back());
          continue;
        }
        packed[flagAt] |= uint8_t(0x80 >> bit);
        size_t len = 0, dist = 0;
        if (form == 1) {  // literal run
          const unsigned k = pick(32);
          packed.push_back(uint8_t(k << 2 | 3));
          for (unsigned i = 0; i < k + 9; ++i) {
            packed.push_back(uint8_t(rng()));
            want.push_back(packed.back());
          }
          continue;
        } else if (form == 2) {  // short: length 2..5, distance 1..32
          dist = 1 + pick(std::min<unsigned>(32, unsigned(op)));
          const unsigned l = pick(3);
          packed.push_back(uint8_t((dist - 1) << 2 | l));
          len = l + 2;
        } else if (form == 3) {  // middle: length 3..18, distance up to 1024
          dist = 1 + pick(std::min<unsigned>(pick(2) ? 20 : 1024, unsigned(op)));
          const unsigned l = pick(16);
          packed.push_back(uint8_t(0x80 | (dist - 1) >> 4));
          packed.push_back(uint8_t(((dist - 1) & 15) << 4 | l));
          len = l + 3;
        } else {  // long: distance up to 16384, lengths 3..257 and 256, 1024, 4096
          dist = 1 + pick(std::min<unsigned>(pick(2) ? 20 : 16384, unsigned(op)));
          const unsigned l = pick(8) == 0 ? 0xFD + pick(3) : pick(253);
          packed.push_back(uint8_t(0xC0 | (dist - 1) >> 8));
          packed.push_back(uint8_t((dist - 1) & 255));
          packed.push_back(uint8_t(l));
          len = l == 0xFF ? 4096 : l == 0xFE ? 1024 : l == 0xFD ? 256 : l + 3;
        }
        for (size_t i = 0; i < len; ++i) want.push_back(want[want.size() - dist]);
      }
    }
    // The last token may run past the end: the output stops there.
    std::vector<uint8_t> out(size);
    want.resize(size);
    std::string why;
    ASSERT_TRUE(unpackDictionary(packed.data(), packed.size(), out.data(), out.size(), why)) << why;
    ASSERT_TRUE(out == want) << "trial " << trial;
  }
}

TEST(ImageCodec, EncoderPicksStagesThatPay) {
  const int w = 256, h = 128;
  const auto smooth = picture("gradient", w, h);
  const auto best = encodeImage(smooth.data(), w, h);
  EncodeOptions plain;
  plain.stages = 0;
  EXPECT_TRUE(best[2] & kImageFlagDelta) << "a gradient compresses best as deltas";
  EXPECT_LE(best.size(), encodeImage(smooth.data(), w, h, plain).size());
  EXPECT_LT(best.size(), smooth.size() / 20);

  const auto noise = picture("noise", w, h);
  const auto enc = encodeImage(noise.data(), w, h);
  EXPECT_LT(enc.size(), noise.size() + noise.size() / 30) << "noise grows only by its token bytes";
}

TEST(ImageCodec, PlainDictionaryImageIsBgra) {
  // One flag byte (all literals) and four literal bytes: a single blue-green-red-alpha pixel.
  const auto img = image(0, {0x00, 10, 20, 30, 255}, 0, 1, 1);
  std::vector<uint8_t> out;
  int w, h;
  std::string why;
  ASSERT_TRUE(decodeImage(img.data(), img.size(), out, w, h, why)) << why;
  EXPECT_EQ(out, (std::vector<uint8_t>{10, 20, 30, 255}));
}

TEST(ImageCodec, LongMatchAtTheEndStaysInsideTheOutput) {
  // Literal, then a 4096-byte match (distance 1) where only 99 bytes remain: the copy is
  // clipped to the target. The buffer is exactly the target so any overrun shows.
  const std::vector<uint8_t> packed = {0x40, 0x07, 0xC0, 0x00, 0xFF};
  std::vector<uint8_t> out(100);
  std::string why;
  ASSERT_TRUE(unpackDictionary(packed.data(), packed.size(), out.data(), out.size(), why)) << why;
  EXPECT_EQ(out, std::vector<uint8_t>(100, 7));
}

TEST(ImageCodec, TokenForms) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> expect;
  };
  const std::vector<Case> cases = {
      // flag 0b0010_0000: literal, literal, token. Short match: length (t&3)+2, distance (t>>2)+1.
      {"short match repeats a pair", {0x20, 1, 2, 0x06}, {1, 2, 1, 2, 1, 2}},
      // Literal run token (t&3 == 3): (t>>2)+9 bytes follow.
      {"literal run of 9", {0x80, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      // Medium match: t = 0x80 | distance high bits, u = low distance bits << 4 | length - 3.
      {"medium match", {0x20, 5, 6, 0x80, 0x12}, {5, 6, 5, 6, 5, 6, 5}},
      // Long match with the 256 length code.
      {"long match of 256", {0x40, 9, 0xC0, 0x00, 0xFD}, std::vector<uint8_t>(257, 9)},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.expect.size());
    std::string why;
    EXPECT_TRUE(unpackDictionary(c.packed.data(), c.packed.size(), out.data(), out.size(), why))
        << c.what << ": " << why;
    EXPECT_EQ(out, c.expect) << c.what;
  }
}

TEST(ImageCodec, RunLengthElements) {
  auto repeat = [](std::vector<uint8_t> elem, size_t count) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < count; ++i) v.insert(v.end(), elem.begin(), elem.end());
    return v;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> in;
    std::vector<uint8_t> expect;
  };
  const std::vector<Case> cases = {
      {"width 2, count 3", {0xA0, 0x02, 0xAB, 0xCD}, {0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD}},
      {"literal then width 1", {0x01, 7, 8, 0x80, 0x01, 5}, {7, 8, 5, 5}},
      // Width 4, count 2 would pass the end (6 bytes): cut to one element; a literal ends it.
      {"run cut to whole elements", {0xE0, 0x01, 1, 2, 3, 4, 0x01, 9, 9}, {1, 2, 3, 4, 9, 9}},
      {"width 3, count 40", {0xC0, 39, 1, 2, 3}, repeat({1, 2, 3}, 40)},
      {"width 4, count 1000", {0xE3, 0xE7, 1, 2, 3, 4}, repeat({1, 2, 3, 4}, 1000)},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.expect.size());
    std::string why;
    EXPECT_TRUE(unpackRunLength(c.in.data(), c.in.size(), out.data(), out.size(), why)) << c.what << why;
    EXPECT_EQ(out, c.expect) << c.what;
  }
}

TEST(ImageCodec, DeltaChannelsAreIndependent) {
  std::vector<uint8_t> v = {1, 2, 3, 4, 1, 1, 1, 255, 0, 0, 0, 2};
  undoDelta(v.data(), v.size());
  EXPECT_EQ(v, (std::vector<uint8_t>{1, 2, 3, 4, 2, 3, 4, 3, 2, 3, 4, 5}));
  for (size_t n = 0; n < 23; ++n) {  // every tail length of the four-at-a-time path
    std::vector<uint8_t> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = uint8_t(i * 77 + 3);
    auto b = a;
    applyDelta(b.data(), n);
    undoDelta(b.data(), n);
    EXPECT_EQ(a, b) << n;
  }
}

TEST(ImageCodec, BadStreamsGiveReasons) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    const char* reason;
  };
  // A literal, then a match six bytes back, with enough data after it that the decoder takes
  // its unchecked path.
  std::vector<uint8_t> farMatch = {0x40, 0x11, 0xC0, 0x05, 0x00};
  farMatch.resize(80, 0);
  const std::vector<Case> cases = {
      {"short header", {0, 0, 0, 4, 0}, "too short"},
      {"three bytes per pixel", header(0, 0, 0, 1, 1, 3), "bytes per pixel"},
      {"no pixels", header(0, 0, 0, 0, 5), "no pixels"},
      {"packed size past the entry", header(0, 50, 0, 1, 1), "runs past"},
      {"huge picture from few bytes", image(0, {0, 1, 2, 3}, 0, 4000, 4000), "disagree"},
      {"picture past the pixel budget", image(0, {0, 1, 2, 3}, 0, 16000, 16000), "larger than"},
      {"match before the start", image(0, {0x80, 0x04}, 0, 2, 1), "before the start"},
      {"far match before the start in a large picture", image(0, farMatch, 0, 64, 64),
       "output byte 1 reaches 6 bytes back"},
      {"data ends early", image(0, {0x00, 1, 2}, 0, 1, 1), "ends"},
      {"medium token cut off", image(0, {0x80, 0x80}, 0, 1, 1), "ends"},
      {"run-length stage ends early", image(0x40, {0x00, 0x01, 7}, 1, 1, 1), "run-length"},
      {"stage size too large", image(0x40, {0x00}, 0x7FFFFFFF, 1, 1), "disagree"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    int w, h;
    std::string why;
    EXPECT_FALSE(decodeImage(c.data.data(), c.data.size(), out, w, h, why)) << c.what;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

}  // namespace
}  // namespace velt::resources
