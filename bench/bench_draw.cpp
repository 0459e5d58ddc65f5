// Drawing a full 800x600 picture into an 800x600 back buffer, against a plain copy of the
// frame and against pixman making the same draw over the same surfaces.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "paired.h"
#include "pixman_replay.h"

namespace {

using namespace velt::kit;

// Pictures and back buffer share this size, so each full draw touches 800 x 600 x 4 = 1,920,000
// bytes, the figure setBytes reports per iteration.
constexpr int kW = 800, kH = 600;

// Back buffer plus the pictures every case draws; made once.
struct Scene {
  // Image handles stay -1 until the constructor creates them.
  int opaque = -1;   // colourful, alpha 255 everywhere
  int varied = -1;   // the same colours, alpha varying over 0..255
  int keyed = -1;    // alpha 0 or 255 in large patches, as colour-keyed layers are
  int half = -1;     // 400x300, for the stretch
  int mask = -1;     // horizontal gradient mask
  Scene() {
    // Must come first: it sets up the 800x600 back buffer that every case draws into and
    // BM_MemcpyFrame copies over.
    setGraphMode(kW, kH);
    opaque = createImage(kW, kH);
    varied = createImage(kW, kH);
    keyed = createImage(kW, kH);
    half = createImage(kW / 2, kH / 2);
    mask = makeMask(kW, kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // Channels come from cheap integer patterns so neighbouring pixels differ; at x=1, y=2 red
        // is (7+6)&255=13, green 1^2=3, blue 1+10=11.
        uint32_t rgb = static_cast<uint32_t>((x * 7 + y * 3) & 255) << 16 |
                       static_cast<uint32_t>((x ^ y) & 255) << 8 | static_cast<uint32_t>((x + y * 5) & 255);
        surface(opaque)->row(y)[x] = 0xFF000000u | rgb;
        // Alpha (x*13 + y*29)&255 sweeps the full range, so blending sees every alpha value rather
        // than only the two extremes.
        surface(varied)->row(y)[x] = static_cast<uint32_t>((x * 13 + y * 29) & 255) << 24 | rgb;
        // The frame is cut into 64x48 cells; a cell whose column plus row is a multiple of 3 gets
        // alpha 0, so cell (0,0) is clear and cell (1,0) is opaque.
        bool on = ((x / 64) + (y / 48)) % 3 != 0;
        surface(keyed)->row(y)[x] = (on ? 0xFF000000u : 0u) | rgb;
        // Only the low byte is set: 0 at x=0 rising to 255 at x=799; x=400 gives 400*255/799 =
        // 127.
        surface(mask)->row(y)[x] = static_cast<uint32_t>(x * 255 / (kW - 1));
        // The half picture reuses the top-left quadrant's colours, all opaque.
        if (x < kW / 2 && y < kH / 2) surface(half)->row(y)[x] = 0xFF000000u | rgb;
      }
    }
  }
  // Built on first use and shared by every case and by the paired table, so the pictures are made
  // once.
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
    // A raw copy of one frame is the lower bound that the draw cases are compared against.
    std::memcpy(surface(kBackBuffer)->pixels.data(), surface(s.opaque)->pixels.data(),
                static_cast<size_t>(kW) * kH * 4);
    benchmark::ClobberMemory();
  }
  setBytes(state);
}

// Blend mode, parameter, transparency and picture per case.
void drawCase(benchmark::State& state, int mode, int param, bool trans, int Scene::*pic) {
  Scene& s = Scene::get();
  // Reset before and after, so a blend mode set by one case does not carry into the next case or
  // into the paired table.
  resetDrawState();
  setBlendMode(mode, param);
  for (auto _ : state) {
    // The member pointer picks which of the scene's pictures this case draws.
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
    // Source 400x300 to destination 800x600: each source pixel covers a 2x2 block.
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

// The paired table: each case as the kit draws it, and the same draw replayed through pixman.
struct Case {
  const char* name;
  int mode, param;
  bool trans;
  int Scene::*pic;
  bool mask;
};

// The same draws as the single cases, plus the mask draw; each name labels a kit row and, with
// "pixman: " in front, its replay row.
const Case kCases[] = {
    {"plain draw, no transparency", kBlendNone, 255, false, &Scene::opaque, false},
    {"alpha 255, no transparency", kBlendAlpha, 255, false, &Scene::opaque, false},
    {"alpha 128, no transparency", kBlendAlpha, 128, false, &Scene::opaque, false},
    {"alpha 0/255 (cut-outs)", kBlendAlpha, 255, true, &Scene::keyed, false},
    {"mixed alpha, parameter 255", kBlendAlpha, 255, true, &Scene::varied, false},
    {"mixed alpha, parameter 128", kBlendAlpha, 128, true, &Scene::varied, false},
    {"through a blend mask, range 64", kBlendAlpha, 255, false, &Scene::opaque, true},
};

// Runs the case's draw once with a log attached, so the exact records the kit produced can be
// replayed through pixman; the log is detached before returning so later draws are not recorded.
std::vector<DrawRecord> logOf(const Case& c) {
  Scene& s = Scene::get();
  std::vector<DrawRecord> log;
  resetDrawState();
  setBlendMode(c.mode, c.param);
  setDrawLog(&log);
  if (c.mask)
    drawBlendGraph(0, 0, s.*c.pic, c.trans, s.mask, 128, 64);
  else
    drawGraph(0, 0, s.*c.pic, c.trans);
  setDrawLog(nullptr);
  resetDrawState();
  return log;
}

void pairedSummary() {
  Scene& s = Scene::get();
  // Static so the replay lambdas below can use them without capturing, and they stay alive through
  // pairedTable.
  static velt::bench::PixmanReplay replay;
  static std::vector<std::vector<DrawRecord>> logs;
  // Logs follow kCases order, so index i in a replay lambda matches case i.
  for (const Case& c : kCases) logs.push_back(logOf(c));
  std::vector<velt::bench::Contender> cs;
  cs.push_back({"copy of the frame", [&s] {
                  std::memcpy(surface(kBackBuffer)->pixels.data(), surface(s.opaque)->pixels.data(),
                              static_cast<size_t>(kW) * kH * 4);
                  benchmark::ClobberMemory();
                }, ""});
  cs.push_back({"clear the frame", [] {
                  clearDrawScreen();
                  benchmark::ClobberMemory();
                }, ""});
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    // This label is both the name of the replay contender and the row the kit contender is paired
    // against.
    std::string pix = std::string("pixman: ") + c.name;
    cs.push_back({c.name,
                  [&c, &s] {
                    // The blend mode is set inside the lambda because the contenders run
                    // interleaved and the clear or other cases may leave a different mode.
                    setBlendMode(c.mode, c.param);
                    if (c.mask)
                      drawBlendGraph(0, 0, s.*c.pic, c.trans, s.mask, 128, 64);
                    else
                      drawGraph(0, 0, s.*c.pic, c.trans);
                    benchmark::ClobberMemory();
                  },
                  pix});
    cs.push_back({pix, [i] {
                    replay.run(logs[i]);
                    benchmark::ClobberMemory();
                  }, ""});
  }
  velt::bench::pairedTable("800x600 picture drawn into the 800x600 frame", cs);
  resetDrawState();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Runs after the registered benchmarks, so the paired table prints after their results.
  pairedSummary();
  benchmark::Shutdown();
  return 0;
}
