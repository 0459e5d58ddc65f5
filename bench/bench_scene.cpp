// One frame of a busy 800 x 600 story scene, against copying the frame's bytes once.
//
// The scene: a background with parts, five layout sprites with parts, three objects, an
// overlay and a mask transition running. "x_copy" is the frame's time over the time of one
// copy of the 800 x 600 back buffer; "fps" is frames per second on one core. The unchanged
// frame is the same scene with no transition and nothing moving.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "core/state.h"
#include "engine/life.h"
#include "graphics/graphics.h"
#include "kit/kit.h"
#include "core/variables.h"

using namespace velt;
using namespace velt::graphics;
using core::S;

namespace {

constexpr int kW = 800, kH = 600;

std::vector<std::string> bgDefs, charDefs;

// Pictures with a soft alpha edge, like real character art.
int makePicture(int w, int h, uint32_t rgb, bool edge) {
  int image = kit::createImage(w, h);
  kit::Surface* s = kit::surface(image);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t a = 255;
      if (edge) {
        int d = std::min({x, y, w - 1 - x, h - 1 - y});
        a = d >= 16 ? 255 : static_cast<uint32_t>(d * 16);
        if (x < w / 6 || x > w * 5 / 6) a = 0;  // transparent margins
      }
      s->row(y)[x] = a << 24 | (rgb ^ static_cast<uint32_t>((x * 7 + y * 3) & 0x3F));
    }
  }
  return image;
}

void buildScene(bool transitionRunning) {
  engine::resetEngineLife();
  core::process.screenWidth = kW;
  core::process.screenHeight = kH;
  core::play.gameMode = 1;
  kit::setGraphMode(kW, kH);
  S(16) = 60;
  for (int i = 0; i < 15; ++i) S(70 + i) = 100 + i * 50;
  for (int i = 0; i < 5; ++i) S(170 + i) = 255;
  setImageLoader([](const std::string& name) {
    static const std::map<std::string, std::tuple<int, int, uint32_t, bool>> pics = {
        {"ROOM", {kW, kH, 0x405060, false}},   {"LAMP", {120, 200, 0xE0D080, true}},
        {"WINDOW", {200, 160, 0x80A0E0, true}}, {"CLOCK", {80, 80, 0x909090, true}},
        {"BODY", {320, 560, 0xC08070, true}},  {"FACE", {120, 140, 0xF0C0A0, true}},
        {"ARM", {100, 200, 0xC08070, true}},   {"OBJ", {96, 96, 0x30C030, true}},
        {"MIST", {kW, kH, 0xFFFFFF, true}},
    };
    auto it = pics.find(name);
    if (it == pics.end()) return -1;
    auto [w, h, rgb, edge] = it->second;
    return makePicture(w, h, rgb, edge);
  });
  setNestedFrame([] { return composeFrame(), 0; });
  bgDefs = {"#SCENE", "ROOM", "LAMP,40,60", "WINDOW,500,40", "CLOCK,360,20"};
  charDefs = {"#GIRL", "BODY,0,0", "FACE,100,40", "ARM,20,250"};
  setRuleLists({&charDefs, &bgDefs, nullptr, nullptr});
  cmdBg("#SCENE", -1);
  cmdSpr({"#GIRL", "#GIRL", "#GIRL", "#GIRL", "#GIRL"}, -1);
  for (int i = 0; i < 3; ++i) cmdObjSet(i, "OBJ", 100 + 250 * i, 420);
  cmdOvr("MIST", -1);
  S(95 + 2) = 200 * 256;  // one sprite half see-through
  composeFrame();
  if (transitionRunning) {
    cmdBg("#SCENE", 15);
  }
}

// Thread CPU time: the machine is shared, and the frame runs on one core.
double cpuNanos() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e9 + ts.tv_nsec;
}

double copyNanos() {
  std::vector<uint32_t> a(static_cast<size_t>(kW) * kH, 1), b(a.size());
  double t0 = cpuNanos();
  const int n = 400;
  for (int i = 0; i < n; ++i) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
    a[static_cast<size_t>(i) % a.size()] += b[7];
  }
  double t1 = cpuNanos();
  return (t1 - t0) / n;
}

void report(benchmark::State& state, double frameNanos) {
  static double copy = copyNanos();
  state.counters["x_copy"] = frameNanos / copy;
  state.counters["fps"] = 1e9 / frameNanos;
}

void BM_FullFrame(benchmark::State& state) {
  buildScene(true);
  double t0 = cpuNanos();
  int64_t frames = 0;
  for (auto _ : state) {
    transition.type = 15;
    transition.counter = 128;  // keep the dissolve half way
    core::play.effectWait = 2;
    composeFrame();
    benchmark::DoNotOptimize(kit::surface(kit::kBackBuffer)->pixels.data());
    ++frames;
  }
  double t1 = cpuNanos();
  report(state, (t1 - t0) / static_cast<double>(frames));
  resetGraphics();
}

void BM_UnchangedFrame(benchmark::State& state) {
  buildScene(false);
  composeFrame();
  composeFrame();
  double t0 = cpuNanos();
  int64_t frames = 0;
  for (auto _ : state) {
    composeFrame();
    benchmark::DoNotOptimize(kit::surface(kit::kBackBuffer)->pixels.data());
    ++frames;
  }
  double t1 = cpuNanos();
  report(state, (t1 - t0) / static_cast<double>(frames));
  resetGraphics();
}

void BM_CopyFrameBytes(benchmark::State& state) {
  std::vector<uint32_t> a(static_cast<size_t>(kW) * kH, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyFrameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
