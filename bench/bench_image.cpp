// Decoding full-screen pictures from the engine's format, against one copy of the decoded
// pixels and against libpng and libspng decoding the same pictures as PNG: a scene, and a
// sprite on a transparent field that takes the run-length stage.
#include <benchmark/benchmark.h>
#include <spng.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/jpeg.h"
#include "paired.h"
#include "resources/image_codec.h"

namespace {

using namespace velt;

// Every decoded picture fills 800 x 600 x 4 = 1,920,000 bytes, the size of each output buffer
// below.
constexpr int kW = 800, kH = 600;

// An 800x600 scene of the kind games show: a sky gradient, soft hills, a textured ground
// with some grain, and a flat-coloured character sprite.
std::vector<uint32_t> scene() {
  std::vector<uint32_t> px(size_t(kW) * kH);
  // A linear congruential generator with a fixed seed makes the same picture on every run; bits 16
  // to 18 of the state give grain 0 to 7.
  uint32_t seed = 12345;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int grain = int((seed >> 16) & 7);
      int r, g, b;
      // The horizon wanders around row 380 by at most 65 rows; rows above it are sky.
      const double hill = 380 + 40 * std::sin(x / 70.0) + 25 * std::sin(x / 23.0);
      if (y < hill) {
        r = 90 + y / 5, g = 150 + y / 6, b = 235 - y / 8;
      } else {
        // Ground red steps by 6 across 16-pixel diagonal bands, and all three channels get the
        // same grain.
        r = 70 + ((x / 16 + y / 16) & 3) * 6 + grain, g = 120 + (y - int(hill)) / 4 + grain, b = 50 + grain;
      }
      const int dx = x - 400, dy = y - 330;
      // An ellipse of flat colour with dx²/2 + dy² < 22500, cut off above row 150.
      if (dx * dx / 2 + dy * dy < 150 * 150 && y > 150) r = 230, g = 200 - (y - 150) / 8, b = 180;
      // Each channel is masked to one byte before packing, so an out-of-range value cannot spill
      // into the neighbouring channel.
      px[size_t(y) * kW + x] = 0xFF000000u | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255);
    }
  return px;
}

// An 800x600 character sprite: a shaded figure on a transparent field, which the encoder
// stores through the run-length stage.
std::vector<uint32_t> sprite() {
  // Zero-filled: every pixel outside the figure stays fully transparent, giving long runs of
  // identical pixels.
  std::vector<uint32_t> px(size_t(kW) * kH, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int dx = x - 400, dy = y - 320;
      // Pixels with 4dx² + dy² > 67600 are left transparent, so the figure reaches 130 pixels
      // sideways and 260 up and down from (400, 320).
      if (dx * dx * 4 + dy * dy > 260 * 260) continue;
      // Blue alternates by 10 over an 8x8 checker, so the figure's rows are not uniform.
      const int r = 200 + y / 12, g = 150 + x / 20, b = 140 + ((x / 8 + y / 8) & 1) * 10;
      px[size_t(y) * kW + x] = 0xFF000000u | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255);
    }
  return px;
}

// Member initialisers run in declaration order, so pixels and spritePixels are filled before the
// constructor body encodes them.
struct Data {
  std::vector<uint32_t> pixels = scene();
  std::vector<uint8_t> engine;
  std::vector<uint8_t> png;
  std::vector<uint32_t> spritePixels = sprite();
  std::vector<uint8_t> spriteEngine;
  std::vector<uint8_t> spritePng;
  Data() {
    // The 32-bit pixels are handed over as bytes in memory order.
    engine = resources::encodeImage(reinterpret_cast<const uint8_t*>(pixels.data()), kW, kH);
    kit::encodePngPixels(pixels.data(), kW, kH, png);
    spriteEngine = resources::encodeImage(reinterpret_cast<const uint8_t*>(spritePixels.data()), kW, kH);
    kit::encodePngPixels(spritePixels.data(), kW, kH, spritePng);
  }
};

const Data& data() {
  static Data d;
  return d;
}

void BM_DecodeEngineFormat(benchmark::State& state) {
  const Data& d = data();
  // Sized exactly to the decoded frame, and decodeImage is told that size.
  std::vector<uint8_t> out(size_t(kW) * kH * 4);
  std::string why;
  for (auto _ : state) {
    if (!resources::decodeImage(d.engine.data(), d.engine.size(), out.data(), out.size(), why))
      state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(out.data());
  }
  // Records the encoded size next to the time, for comparison with the PNG row.
  state.counters["bytes"] = double(d.engine.size());
}
BENCHMARK(BM_DecodeEngineFormat)->Unit(benchmark::kMillisecond);

void BM_DecodePng(benchmark::State& state) {
  const Data& d = data();
  // Reused across iterations, so after the first decode its storage is already there.
  kit::PixelVector out;
  int w, h;
  std::string why;
  for (auto _ : state) {
    if (!kit::decodePngPixels(d.png.data(), d.png.size(), out, w, h, why)) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(d.png.size());
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

// libspng into the same 32-bit buffer (RGBA byte order: the cost is what is compared).
bool decodeSpng(const std::vector<uint8_t>& png, std::vector<uint8_t>& out) {
  spng_ctx* ctx = spng_ctx_new(0);
  size_t size = 0;
  // The chain stops at the first failing step; decoding only runs when libspng's decoded size
  // equals the 1,920,000-byte buffer.
  bool ok = ctx && spng_set_png_buffer(ctx, png.data(), png.size()) == 0 &&
            spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0 && size == out.size() &&
            spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, 0) == 0;
  // Freed on every path, whether decoding succeeded or not.
  spng_ctx_free(ctx);
  return ok;
}

void BM_DecodeSpng(benchmark::State& state) {
  const Data& d = data();
  std::vector<uint8_t> out(size_t(kW) * kH * 4);
  for (auto _ : state) {
    if (!decodeSpng(d.png, out)) state.SkipWithError("libspng failed");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DecodeSpng)->Unit(benchmark::kMillisecond);

void BM_EncodeEngineFormat(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    auto enc = resources::encodeImage(reinterpret_cast<const uint8_t*>(d.pixels.data()), kW, kH);
    benchmark::DoNotOptimize(enc.data());
  }
}
// Encoding is slow, so the run is fixed at three iterations.
BENCHMARK(BM_EncodeEngineFormat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Data& d = data();
  std::vector<uint8_t> check(size_t(kW) * kH * 4);
  std::string why;
  // Before any timing, each encoded picture is decoded and compared byte for byte with its source;
  // a mismatch exits with status 1.
  for (const auto* p : {&d.engine, &d.spriteEngine}) {
    // Picks the source pixels that belong to this encoded buffer by comparing addresses.
    const auto& pixels = p == &d.engine ? d.pixels : d.spritePixels;
    if (!resources::decodeImage(p->data(), p->size(), check.data(), check.size(), why) ||
        std::memcmp(check.data(), pixels.data(), check.size()) != 0) {
      std::fprintf(stderr, "engine format round trip failed: %s\n", why.c_str());
      return 1;
    }
  }
  // Reads the run-length flag from byte 2 of the sprite's encoded data; the sprite case only
  // measures that stage if the flag is set.
  if (!(d.spriteEngine[2] & resources::kImageFlagRunLength)) {
    std::fprintf(stderr, "the sprite was not stored through the run-length stage\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  // Static so the contender lambdas, which capture only their own arguments, can reach them after
  // this scope's table call.
  static std::vector<uint8_t> out(size_t(kW) * kH * 4), copyOut(out.size()), spngOut(out.size());
  static kit::PixelVector pngOut;
  static std::string err;
  // A copy of the decoded pixels, the engine's decoder against libpng, libpng; libspng too
  // when asked.
  auto contenders = [](const std::vector<uint32_t>& pixels, const std::vector<uint8_t>& engine,
                       const std::vector<uint8_t>& png, bool withSpng) {
    // Shared by two contenders when libspng is included, so the engine decode can be paired
    // against each library.
    auto decodeEngine = [&engine] {
      resources::decodeImage(engine.data(), engine.size(), out.data(), out.size(), err);
      benchmark::DoNotOptimize(out.data());
    };
    std::vector<bench::Contender> cs = {
        {"copy of the decoded pixels",
         [&pixels] {
           std::memcpy(copyOut.data(), pixels.data(), copyOut.size());
           benchmark::DoNotOptimize(copyOut.data());
           benchmark::ClobberMemory();
         }, ""},
        {"engine format", decodeEngine, "libpng"},
        {"libpng",
         [&png] {
           int w, h;
           kit::decodePngPixels(png.data(), png.size(), pngOut, w, h, err);
           benchmark::DoNotOptimize(pngOut.data());
         }, ""},
    };
    if (withSpng) {
      cs.push_back({"libspng",
                    [&png] {
                      decodeSpng(png, spngOut);
                      benchmark::DoNotOptimize(spngOut.data());
                    }, ""});
      // A second entry with the same decode, because each contender names one row to be paired
      // against.
      cs.push_back({"engine format (against libspng)", decodeEngine, "libspng"});
    }
    return cs;
  };
  // The ratio is engine size over PNG size; 300000 against 600000 bytes would print 0.50.
  std::printf("\n800x600 picture: engine format %zu bytes, PNG (default compression) %zu bytes, ratio %.2f\n",
              d.engine.size(), d.png.size(), double(d.engine.size()) / double(d.png.size()));
  bench::pairedTable("decoding an 800x600 picture", contenders(d.pixels, d.engine, d.png, true));
  std::printf("\n800x600 sprite on a transparent field (run-length stage): engine format %zu bytes, PNG %zu bytes\n",
              d.spriteEngine.size(), d.spritePng.size());
  // The sprite table leaves libspng out.
  bench::pairedTable("decoding an 800x600 sprite", contenders(d.spritePixels, d.spriteEngine, d.spritePng, false));
  benchmark::Shutdown();
  return 0;
}
