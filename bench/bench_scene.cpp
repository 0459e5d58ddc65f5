// One frame of a busy 800 x 600 story scene, against one copy of the frame and against pixman.
//
// The scene: a background with three parts, five layout sprites with two parts each (one
// sprite at opacity 200), three objects, an overlay and a mask transition running. It is
// measured as the engine runs it (the scene cache turns an unchanged scene's layers into one
// copy, leaving the transition) and with every layer drawn; the same draws, logged from the
// kit and replayed through pixman, are the drawing baseline. The still scene is the same
// without the transition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "core/state.h"
#include "core/variables.h"
#include "engine/life.h"
#include "graphics/graphics.h"
#include "kit/kit.h"
#include "paired.h"
#include "pixman_replay.h"

using namespace velt;
using namespace velt::graphics;
using core::S;

namespace {

constexpr int kW = 800, kH = 600;

std::vector<std::string> bgDefs, charDefs;

// Pictures with a soft alpha edge and transparent margins, like real character art.
int makePicture(int w, int h, uint32_t rgb, bool edge) {
  int image = kit::createImage(w, h);
  kit::Surface* s = kit::surface(image);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t a = 255;
      if (edge) {
        int d = std::min({x, y, w - 1 - x, h - 1 - y});
        a = d >= 16 ? 255 : static_cast<uint32_t>(d * 16);
        if (x < w / 6 || x > w * 5 / 6) a = 0;
      }
      s->row(y)[x] = a << 24 | (rgb ^ static_cast<uint32_t>((x * 7 + y * 3) & 0x3F));
    }
  }
  return image;
}

void buildScene(bool transitionRunning, bool cache) {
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
  S(95 + 2) = 200 * 256;  // one sprite at opacity 200
  composeFrame();
  // The same background again, keeping the sprites, through a mask dissolve.
  if (transitionRunning) cmdBgKeep("#SCENE", 15);
  composer.sceneCacheEnabled = cache;
}

// A frame as the frame loop makes it; a running transition is held half way. Reading the
// back buffer after it counts as a change, so the next frame is drawn in full too.
void frame() {
  if (transition.type != 0) {
    transition.counter = 128;
    core::play.effectWait = 2;
  }
  composeFrame();
  benchmark::DoNotOptimize(kit::surface(kit::kBackBuffer)->pixels.data());
}

// Sanity: the scene really has its sprites, objects and overlay, and a running mask transition.
bool sceneIsBusy() {
  std::vector<kit::DrawRecord> log;
  kit::setDrawLog(&log);
  frame();
  kit::setDrawLog(nullptr);
  int masked = 0;
  for (const kit::DrawRecord& r : log) masked += r.op == kit::DrawRecord::kMasked;
  bool busy = layers.layoutCount == 5 && log.size() >= 1 + 4 + 15 + 3 + 1 && masked == 1;
  if (!busy) std::fprintf(stderr, "the busy scene lost its layers: %zu draws, %d masked\n", log.size(), masked);
  return busy;
}

struct Copy {
  std::vector<uint32_t> a = std::vector<uint32_t>(static_cast<size_t>(kW) * kH, 1), b = a;
  void run() {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
};

// One scene kept alive for a contender: made when its turn comes (the kit has one set of
// surfaces, so scenes cannot live side by side), its draws logged for the pixman replay.
struct Scene {
  bool transitionRunning, cache;
  std::vector<kit::DrawRecord> log;
  void enter() {
    buildScene(transitionRunning, cache);
    for (int i = 0; i < 3; ++i) frame();  // the cache keeps the scene from the third frame
    log.clear();
    kit::setDrawLog(&log);
    frame();
    kit::setDrawLog(nullptr);
  }
};

void BM_CopyFrame(benchmark::State& state) {
  Copy c;
  for (auto _ : state) c.run();
}

void BM_Frame(benchmark::State& state) {
  buildScene(state.range(0) != 0, state.range(1) != 0);
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) frame();
  resetGraphics();
}

void BM_PixmanSameDraws(benchmark::State& state) {
  Scene s{state.range(0) != 0, false, {}};
  s.enter();
  bench::PixmanReplay p;
  for (auto _ : state) {
    p.run(s.log);
    benchmark::ClobberMemory();
  }
  resetGraphics();
}

BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame)->ArgNames({"transition", "cache"})->Args({1, 1})->Args({1, 0})->Args({0, 1})->Args({0, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanSameDraws)->ArgName("transition")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  buildScene(true, false);
  if (!sceneIsBusy()) return 1;
  benchmark::RunSpecifiedBenchmarks();

  // The kit holds one scene at a time: each contender sets its scene up before its batch.
  static Copy copy;
  struct Entry {
    const char* name;
    bool transition, cache, pixman;
    bool kept = false;  // nothing reads the frame between frames: an unchanged one is kept
  };
  static const Entry entries[] = {
      {"busy frame, scene cache", true, true, false},  {"busy frame, every layer drawn", true, false, false},
      {"pixman, same draws (busy)", true, false, true}, {"still scene, scene cache", false, true, false},
      {"still scene, every layer drawn", false, false, false}, {"pixman, same draws (still)", false, false, true},
      {"still scene, unchanged frame kept", false, true, false, true},
  };
  static Scene scene;
  static std::unique_ptr<bench::PixmanReplay> replay;
  std::vector<bench::Contender> cs;
  cs.push_back({"copy of the frame", [] { copy.run(); }, ""});
  for (const Entry& e : entries) {
    std::string against = e.pixman ? "" : (e.transition ? "pixman, same draws (busy)" : "pixman, same draws (still)");
    cs.push_back({e.name,
                  [&e] {
                    if (e.pixman) {
                      replay->run(scene.log);
                      benchmark::ClobberMemory();
                    } else if (e.kept) {
                      composeFrame();
                      benchmark::ClobberMemory();
                    } else {
                      frame();
                    }
                  },
                  against, [&e] {
                    scene = Scene{e.transition, e.cache, {}};
                    scene.enter();
                    replay = std::make_unique<bench::PixmanReplay>();
                  }});
  }
  bench::pairedTable("800x600 story scene, per frame", cs);
  benchmark::Shutdown();
  return 0;
}
