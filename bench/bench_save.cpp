// Saving and loading a slot of an 800 x 600 game (160 x 120 thumbnail): the file built from
// the state, read and checked back, and written whole to disk; against a plain copy of the
// same bytes as the baseline of this machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "system/save_data.h"

namespace {

using namespace velt::system;

constexpr int kW = 160, kH = 120;

struct Fixture {
  SlotHeader header;
  std::vector<uint8_t> thumb = std::vector<uint8_t>(kW * kH * 4, 0x55);
  std::unique_ptr<SlotVars> vars = std::make_unique<SlotVars>();
  std::vector<uint8_t> file;
  Fixture() {
    header.label = "2026/01/01 00:00:00\nChapter";
    header.script = "MAIN";
    header.message = std::string(300, 'x');
    for (int i = 0; i < 400; ++i) header.backlog.push_back({"SPR", "BG", "VOICE", std::string(80, 'y')});
    for (int i = 0; i < 1000; ++i) vars->S[static_cast<size_t>(i)] = i % 100;
    file = buildSlotFile(header, thumb, kW, kH, *vars);
  }
};
Fixture& fx() {
  static Fixture f;
  return f;
}

void BM_CopyBaseline(benchmark::State& state) {
  std::vector<uint8_t> out(fx().file.size());
  for (auto _ : state) {
    std::memcpy(out.data(), fx().file.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CopyBaseline);

void BM_BuildSlot(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(buildSlotFile(fx().header, fx().thumb, kW, kH, *fx().vars));
}
BENCHMARK(BM_BuildSlot);

void BM_ReadSlot(benchmark::State& state) {
  SlotHeader h;
  auto v = std::make_unique<SlotVars>();
  std::string why;
  for (auto _ : state) benchmark::DoNotOptimize(readSlotFile(fx().file.data(), fx().file.size(), kW, kH, SlotLimits{}, h, *v, why));
}
BENCHMARK(BM_ReadSlot);

void BM_WriteSlotToDisk(benchmark::State& state) {
  const std::string dir = velt::kit::tempDir() + "velt_bench_save";
  std::filesystem::create_directories(dir);
  for (auto _ : state) velt::kit::writeFile(dir + "/save01.sav", fx().file.data(), fx().file.size());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteSlotToDisk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
