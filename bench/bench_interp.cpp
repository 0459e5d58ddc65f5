// Interpreter throughput: records per second over a generated script of assignments,
// conditions, blocks and jumps, compiled in memory and stepped in slot 0; the same mix in a
// script of 30 labels and of 240, whose jumps must cost the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/report.h"
#include "engine/life.h"
#include "core/settings.h"
#include "core/state.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "paired.h"
#include "compiler/compiler.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "core/variables.h"

namespace {

using namespace velt;


// One section: arithmetic, a condition guarding a block, a conditional jump over the rest.
// Values stay bounded, so the mix of taken and skipped branches holds for any run length.
std::string section(int i) {
  const std::string a = "V" + std::to_string(i % 20), b = "V" + std::to_string(20 + i % 17);
  std::string s;
  s += ":L" + std::to_string(i) + "\n";
  s += "!" + a + "=" + a + "+" + std::to_string(i % 7 + 1) + "\n";
  s += "!" + b + "=" + a + "*3-" + b + "\n";
  s += "@IF " + a + ">1000\n{\n\t!" + a + "=" + a + "-1000\n\t!V40=V40+1\n}\n";
  s += "@IF " + b + "<0 @GO L" + std::to_string(i + 1) + "\n";
  s += "!" + b + "=" + b + "/2\n";
  return s;
}

std::string benchScript(int sections) {
  std::string s = "// generated\n";
  for (int i = 0; i < sections; ++i) s += section(i);
  s += ":L" + std::to_string(sections) + "\n@GO L0\n";
  return s;
}

std::map<std::string, std::vector<uint8_t>> images;
int reports = 0;

// A fresh engine life with the generated script of `sections` sections open in slot 0;
// false if it did not compile.
bool startEngine(int sections) {
  engine::resetEngineLife();
  core::play.gameMode = core::kModeScript;
  setReportSink([](int, const std::string&) { ++reports; });
  const std::string name = "BENCH" + std::to_string(sections);
  if (!images.count(name)) {
    compiler::resetCompiler();
    std::vector<uint8_t> image;
    if (!compiler::compileSource(name, kit::toCp932(benchScript(sections)), {}, image) ||
        compiler::compiler.reportCount != 0)
      return false;
    images[name] = std::move(image);
  }
  script::setScriptLoader([](const std::string& name, int slot) {
    auto it = images.find(name);
    if (it == images.end()) return false;
    std::string why;
    return script::parseScriptImage(it->second.data(), it->second.size(),
                                    script::slots.slot[static_cast<size_t>(slot)], why);
  });
  return script::openScript(name, 0) == 0;
}

void stepMixedScript(benchmark::State& state) {
  if (!startEngine(static_cast<int>(state.range(0)))) {
    state.SkipWithError("the generated script did not compile");
    return;
  }
  constexpr int kBatch = 100000;
  int64_t records = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) script::stepScript(0);
    records += kBatch;
    if (core::play.gameMode != core::kModeScript || core::play.waitMode != 0 || reports != 0) {
      state.SkipWithError("the script stopped or reported");
      break;
    }
  }
  benchmark::DoNotOptimize(core::vars.V[40]);
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.counters["wraps"] = core::vars.V[40];
  script::setScriptLoader({});
  setReportSink(nullptr);
}
BENCHMARK(stepMixedScript)->ArgName("sections")->Arg(30)->Arg(240)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Time per record in the two scripts, paired; records per second follow from it.
  constexpr int kBatch = 20000;
  std::vector<velt::bench::Contender> cs;
  for (int sections : {30, 240}) {
    cs.push_back({"script of " + std::to_string(sections + 1) + " labels, " + std::to_string(kBatch) + " records",
                  [] {
                    for (int i = 0; i < kBatch; ++i) script::stepScript(0);
                  },
                  "", [sections] { startEngine(sections); }});
  }
  std::vector<double> t = velt::bench::pairedTable("interpreter, per batch of records", cs, 11, 0.05, "first");
  for (size_t i = 0; i < t.size(); ++i)
    std::printf("  %-34s %6.1f million records per second\n", cs[i].name.c_str(), kBatch / t[i] / 1e6);
  if (reports != 0) std::fprintf(stderr, "the script reported %d times\n", reports);
  script::setScriptLoader({});
  setReportSink(nullptr);
  benchmark::Shutdown();
  return 0;
}
