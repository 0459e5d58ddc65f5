// Drawing a full 800x600 picture into an 800x600 back buffer, against a plain copy of the frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

using namespace velt::kit;

constexpr int kW = 800, kH = 600;

// Back buffer plus the pictures every case draws; made once.
struct Scene {
  int opaque = -1;   // colourful, alpha 255 everywhere
  int varied = -1;   // the same colours, alpha varying over 0..255
  int keyed = -1;    // alpha 0 or 255 in large patches, as colour-keyed layers are
  int half = -1;     // 400x300, for the stretch
  int mask = -1;     // horizontal gradient mask
  Scene() {
    setGraphMode(kW, kH);
    opaque = createImage(kW, kH);
    varied = createImage(kW, kH);
    keyed = createImage(kW, kH);
    half = createImage(kW / 2, kH / 2);
    mask = makeMask(kW, kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        uint32_t rgb = static_cast<uint32_t>((x * 7 + y * 3) & 255) << 16 |
                       static_cast<uint32_t>((x ^ y) & 255) << 8 | static_cast<uint32_t>((x + y * 5) & 255);
        surface(opaque)->row(y)[x] = 0xFF000000u | rgb;
        surface(varied)->row(y)[x] = static_cast<uint32_t>((x * 13 + y * 29) & 255) << 24 | rgb;
        bool on = ((x / 64) + (y / 48)) % 3 != 0;
        surface(keyed)->row(y)[x] = (on ? 0xFF000000u : 0u) | rgb;
        surface(mask)->row(y)[x] = static_cast<uint32_t>(x * 255 / (kW - 1));
        if (x < kW / 2 && y < kH / 2) surface(half)->row(y)[x] = 0xFF000000u | rgb;
      }
    }
  }
  static Scene& get() {
    static Scene s;
    return s;
  }
};

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}

void BM_MemcpyFrame(benchmark::State& state) {
  Scene& s = Scene::get();
  for (auto _ : state) {
    std::memcpy(surface(kBackBuffer)->pixels.data(), surface(s.opaque)->pixels.data(),
                static_cast<size_t>(kW) * kH * 4);
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

// Blend mode, parameter, transparency and picture per case.
void drawCase(benchmark::State& state, int mode, int param, bool trans, int Scene::*pic) {
  Scene& s = Scene::get();
  resetDrawState();
  setBlendMode(mode, param);
  for (auto _ : state) {
    drawGraph(0, 0, s.*pic, trans);
    benchmark::ClobberMemory();
  }
  resetDrawState();
  setBytes(state);
}

void BM_DrawNoneNoTrans(benchmark::State& st) { drawCase(st, kBlendNone, 255, false, &Scene::opaque); }
void BM_DrawAlpha255NoTrans(benchmark::State& st) { drawCase(st, kBlendAlpha, 255, false, &Scene::opaque); }
void BM_DrawAlpha128NoTrans(benchmark::State& st) { drawCase(st, kBlendAlpha, 128, false, &Scene::opaque); }
void BM_DrawTrans255Keyed(benchmark::State& st) { drawCase(st, kBlendAlpha, 255, true, &Scene::keyed); }
void BM_DrawTrans255Varied(benchmark::State& st) { drawCase(st, kBlendAlpha, 255, true, &Scene::varied); }
void BM_DrawTrans128Varied(benchmark::State& st) { drawCase(st, kBlendAlpha, 128, true, &Scene::varied); }

void BM_StretchHalfToFull(benchmark::State& state) {
  Scene& s = Scene::get();
  resetDrawState();
  for (auto _ : state) {
    drawExtendGraph(0, 0, kW, kH, s.half, false);
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

void BM_MaskDraw(benchmark::State& state) {
  Scene& s = Scene::get();
  resetDrawState();
  for (auto _ : state) {
    drawBlendGraph(0, 0, s.opaque, false, s.mask, 128, 64);
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_DrawNoneNoTrans);
BENCHMARK(BM_DrawAlpha255NoTrans);
BENCHMARK(BM_DrawAlpha128NoTrans);
BENCHMARK(BM_DrawTrans255Keyed);
BENCHMARK(BM_DrawTrans255Varied);
BENCHMARK(BM_DrawTrans128Varied);
BENCHMARK(BM_StretchHalfToFull);
BENCHMARK(BM_MaskDraw);

// Keeps each case's processor time per frame (steadier than wall time on a busy machine) so that main can print them against the copy.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto base = reporter.times.find("BM_MemcpyFrame");
  if (base != reporter.times.end() && base->second > 0) {
    std::printf("\nTime per 800x600 frame as a multiple of a plain memcpy of the frame:\n");
    for (const auto& [name, t] : reporter.times) std::printf("  %-26s %6.2fx\n", name.c_str(), t / base->second);
  }
  benchmark::Shutdown();
  return 0;
}
