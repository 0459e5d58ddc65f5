// Decoding a full-screen picture from the engine's format against libpng on the same picture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/jpeg.h"
#include "resources/image_codec.h"

namespace {

using namespace velt;

constexpr int kW = 800, kH = 600;

// An 800x600 scene of the kind games show: a sky gradient, soft hills, a textured ground
// with some grain, and a flat-coloured character sprite.
std::vector<uint32_t> scene() {
  std::vector<uint32_t> px(size_t(kW) * kH);
  uint32_t seed = 12345;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int grain = int((seed >> 16) & 7);
      int r, g, b;
      const double hill = 380 + 40 * std::sin(x / 70.0) + 25 * std::sin(x / 23.0);
      if (y < hill) {
        r = 90 + y / 5, g = 150 + y / 6, b = 235 - y / 8;
      } else {
        r = 70 + ((x / 16 + y / 16) & 3) * 6 + grain, g = 120 + (y - int(hill)) / 4 + grain, b = 50 + grain;
      }
      const int dx = x - 400, dy = y - 330;
      if (dx * dx / 2 + dy * dy < 150 * 150 && y > 150) r = 230, g = 200 - (y - 150) / 8, b = 180;
      px[size_t(y) * kW + x] = 0xFF000000u | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255);
    }
  return px;
}

struct Data {
  std::vector<uint32_t> pixels = scene();
  std::vector<uint8_t> engine;
  std::vector<uint8_t> png;
  Data() {
    engine = resources::encodeImage(reinterpret_cast<const uint8_t*>(pixels.data()), kW, kH);
    kit::encodePngPixels(pixels.data(), kW, kH, png);
  }
};

const Data& data() {
  static Data d;
  return d;
}

void BM_DecodeEngineFormat(benchmark::State& state) {
  const Data& d = data();
  std::vector<uint8_t> out(size_t(kW) * kH * 4);
  std::string why;
  for (auto _ : state) {
    if (!resources::decodeImage(d.engine.data(), d.engine.size(), out.data(), out.size(), why))
      state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(d.engine.size());
}
BENCHMARK(BM_DecodeEngineFormat)->Unit(benchmark::kMillisecond);

void BM_DecodePng(benchmark::State& state) {
  const Data& d = data();
  std::vector<uint32_t> out;
  int w, h;
  std::string why;
  for (auto _ : state) {
    if (!kit::decodePngPixels(d.png.data(), d.png.size(), out, w, h, why)) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(d.png.size());
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

void BM_EncodeEngineFormat(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    auto enc = resources::encodeImage(reinterpret_cast<const uint8_t*>(d.pixels.data()), kW, kH);
    benchmark::DoNotOptimize(enc.data());
  }
}
BENCHMARK(BM_EncodeEngineFormat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Data& d = data();
  std::vector<uint8_t> check(size_t(kW) * kH * 4);
  std::string why;
  if (!resources::decodeImage(d.engine.data(), d.engine.size(), check.data(), check.size(), why) ||
      std::memcmp(check.data(), d.pixels.data(), check.size()) != 0) {
    std::fprintf(stderr, "engine format round trip failed: %s\n", why.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  // Time ratio from a separate quick measurement, so the numbers print together.
  auto timeOf = [](auto&& fn) {
    const int n = 30;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / n;
  };
  std::vector<uint32_t> pngOut;
  int w, h;
  const double engineMs = timeOf([&] { resources::decodeImage(d.engine.data(), d.engine.size(), check.data(), check.size(), why); });
  const double pngMs = timeOf([&] { kit::decodePngPixels(d.png.data(), d.png.size(), pngOut, w, h, why); });
  std::printf("\n800x600 picture: engine format %zu bytes (flags 0x%02X), PNG (default compression) %zu bytes\n",
              d.engine.size(), d.engine[2], d.png.size());
  std::printf("size ratio engine/PNG: %.2f\n", double(d.engine.size()) / double(d.png.size()));
  std::printf("decode: engine %.2f ms, libpng %.2f ms, ratio libpng/engine: %.2fx faster\n", engineMs, pngMs,
              pngMs / engineMs);
  benchmark::Shutdown();
  return 0;
}
