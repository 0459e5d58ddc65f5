// Story text: building the message glyph cache, a warm start from its file, laying out and
// typing a full page, against a plain copy of an 800x600 frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "core/settings.h"
#include "core/state.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "core/variables.h"
#include "text/text_local.h"

namespace {

using namespace velt;

// Frame size for the graph mode, the frame image and the memcpy baseline, whose copy is kW*kH*4 =
// 1,920,000 bytes.
constexpr int kW = 800, kH = 600;
constexpr const char* kFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Made once, on first call, so every benchmark and main share the same folder; if mkdtemp fails
// the path falls back to "/tmp".
std::string cacheDir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/velt-bench-text-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

// Shared setup that each benchmark reaches through get(); the first benchmark to run pays for it
// before its timed loop, so no timing includes it.
struct World {
  int frame = -1;
  std::string page;
  World() {
    kit::Options o;
    o.headless = true;
    kit::configure(o);
    kit::setGraphMode(kW, kH);
    core::resetEngineState();
    core::resetSettings();
    core::resetAllBanks();
    core::process.fontFace = kFont;
    core::process.fontSize = 24;
    // The font cache is prepared here, before any benchmark; BM_WarmStartFromFile then expects
    // each later call to take the cache from this folder.
    text::prepareFontCache(cacheDir());
    frame = kit::createImage(kW, kH);
    using core::S;
    S(184) = 20, S(185) = 420, S(186) = 20, S(187) = 10;
    S(190) = 28, S(191) = 4, S(192) = 26, S(193) = 36;
    core::G(58) = 180;
    text::recomputeTextSpeed();
    // Four full lines of mixed kana and kanji, the most a window of this size shows.
    const char8_t* line = u8"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。";
    // Converted to CP932 once here, so the layout and typing benchmarks time no conversion.
    page = kit::toCp932(line);
  }
  static World& get() {
    static World w;
    return w;
  }
};

// Baseline for main's ratio table, which divides every benchmark's CPU time by this one's.
void BM_MemcpyFrame(benchmark::State& state) {
  World& w = World::get();
  for (auto _ : state) {
    std::memcpy(kit::surface(kit::kBackBuffer)->pixels.data(), kit::surface(w.frame)->pixels.data(),
                static_cast<size_t>(kW) * kH * 4);
    benchmark::ClobberMemory();
  }
}

void BM_BuildGlyphCache(benchmark::State& state) {
  World::get();
  for (auto _ : state) {
    text::buildFontCache();
    benchmark::ClobberMemory();
  }
}

void BM_WarmStartFromFile(benchmark::State& state) {
  World::get();
  for (auto _ : state) {
    // A true return is treated as the cache file not having been taken, and the run is marked
    // failed.
    if (text::prepareFontCache(cacheDir())) state.SkipWithError("the cache file was not taken");
    benchmark::ClobberMemory();
  }
}

void BM_LayoutPage(benchmark::State& state) {
  World& w = World::get();
  for (auto _ : state) {
    // Cleared on each iteration so every layout starts from an empty page instead of adding to the
    // glyphs of the last one.
    text::clearPage();
    text::textLine(w.page, 0xFFFFFF);
    benchmark::DoNotOptimize(text::message.glyphCount);
  }
  text::clearPage();
}

// One frame of a page being typed out: every character's countdown, fade and draw.
void BM_TypePageFrame(benchmark::State& state) {
  World& w = World::get();
  text::clearPage();
  text::textLine(w.page, 0xFFFFFF);
  for (auto _ : state) {
    // Untimed reset so every frame starts from the same point: glyph i waits 100 + i*20, e.g.
    // glyph 0 at 100 and glyph 10 at 300.
    state.PauseTiming();
    for (int i = 0; i < text::message.glyphCount; ++i)
      text::message.glyphs[static_cast<size_t>(i)].countdown = 100 + i * 20;
    core::play.typingState = 1;
    state.ResumeTiming();
    text::drawMessageText(0, 0, 255);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_BuildGlyphCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WarmStartFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypePageFrame)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's CPU time per iteration, in nanoseconds, for main's table, and still
// prints the usual console report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times[r.benchmark_name()] = r.GetAdjustedCPUTime() * unitScale(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  static double unitScale(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      // Any other unit is taken as nanoseconds, which is what BM_MemcpyFrame uses.
      default: return 1;
    }
  }
  std::map<std::string, double> times;  // nanoseconds
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto base = reporter.times.find("BM_MemcpyFrame");
  // Without the baseline, or with a zero time, no ratio table is printed.
  if (base != reporter.times.end() && base->second > 0) {
    std::printf("\nCPU time as a multiple of a plain memcpy of an 800x600 frame (%.1f us):\n", base->second / 1e3);
    for (const auto& [name, t] : reporter.times)
      std::printf("  %-30s %10.2fx  (%.3f ms)\n", name.c_str(), t / base->second, t / 1e6);
  }
  std::error_code ec;
  // Uses the error_code overload, so a failed removal is ignored and nothing is thrown.
  std::filesystem::remove_all(cacheDir(), ec);
  benchmark::Shutdown();
  return 0;
}
