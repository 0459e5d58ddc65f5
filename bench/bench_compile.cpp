// Compile throughput: source lines per second over a generated set of story scripts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kit/encoding.h"
#include "compiler/compiler.h"

namespace {

// Each script concatenates all of its scenes, so the labels SCENE0 to SCENE39 are unique within a
// script and each @GO in a scene has a target in the same script.
constexpr int kScripts = 100;
constexpr int kScenesPerScript = 40;  // about 1200 lines a script, 120000 in all

// A scene as authors write them: pictures, voiced lines, a choice block, a loop, labels.
std::string scene(int script, int n) {
  std::string s;
  // The id joins script and scene number, so voice names and comment lines differ across the whole
  // set; script 3, scene 12 gives "3_12" and voice files V3_12_0 to V3_12_5.
  std::string id = std::to_string(script) + "_" + std::to_string(n);
  s += ":SCENE" + std::to_string(n) + "\n";
  s += "; scene " + id + "\n";
  // The modulo keeps resource names in small sets: scene 37 draws BG7, sprite CH2A and music 1.
  s += "@BG BG" + std::to_string(n % 30) + ",200\n";
  s += "@SPR CH" + std::to_string(n % 7) + "A,-,CH2B,3\n";
  s += "@MUSIC " + std::to_string(n % 12) + "\n";
  for (int k = 0; k < 6; ++k) {
    s += "@CV V" + id + "_" + std::to_string(k) + "\n";
    s += ">#HERO\n";
    s += "「場面" + id + "の台詞" + std::to_string(k) + "です。今日はいい天気ですね」\n";
    s += "続けて話すと、長い文も\\\n";
    s += "一行に収まります。\n\n";
  }
  s += "!V" + std::to_string(n % 50) + "=V" + std::to_string(n % 50) + "+1\n";
  s += "@IF V1=1 && V2<>3 @JMP NEXT:TOP\n";
  s += "どうする？\n";
  s += "@SELECT\n{\n";
  // The choice jumps to the label written at the top of this same scene, so the target always
  // exists.
  s += "\t<行く\n\t{\n\t\t!F" + std::to_string(n) + "=1\n\t\t@GO SCENE" + std::to_string(n) + "\n\t}\n";
  s += "\t<(V3>2)戻る\n\t{\n\t\t@SE SE01\n\t}\n";
  s += "\t<CANCEL\n}\n";
  s += "@LOOP V9<3\n{\n\t!V9=V9+1\n\t@SLEEP 100\n}\n";
  s += "@OBJ_SET 1,OBJ" + std::to_string(n) + ",10,20,1\n@CLS\n\n";
  return s;
}

struct ScriptSet {
  std::vector<std::string> sources;  // CP932
  long lines = 0;
  ScriptSet() {
    for (int i = 0; i < kScripts; ++i) {
      std::string utf8;
      for (int n = 0; n < kScenesPerScript; ++n) utf8 += scene(i, n);
      // Lines are counted on the CP932 text with the compiler's own splitter, so the rate uses the
      // line boundaries the compiler sees.
      sources.push_back(velt::kit::toCp932(utf8));
      lines += static_cast<long>(velt::compiler::splitSourceLines(sources.back()).size());
    }
  }
};

void compileScriptSet(benchmark::State& state) {
  // Static, so the 100 scripts are generated and converted once, on first call, outside the timed
  // loop.
  static const ScriptSet set;
  velt::compiler::resetCompiler();
  // Loaded after the reset, which would otherwise drop them; defines #HERO, which every speaker
  // line in the scenes uses.
  velt::compiler::loadGlobalDefinitions(velt::kit::toCp932("; _DEF\n#HERO\t太郎\n#HEROINE\t花子\n"));
  velt::compiler::CompileOptions options;
  // Reused for every source; compileSource writes each result into it.
  std::vector<uint8_t> image;
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& src : set.sources) {
      if (!velt::compiler::compileSource("BENCH", src, options, image)) state.SkipWithError("failed");
      // Summing the output sizes and passing the sum to DoNotOptimize keeps each compile's result
      // observed.
      bytes += image.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["lines"] = static_cast<double>(set.lines);
  // kIsIterationInvariantRate multiplies the line count by the iteration count and divides by
  // elapsed time, giving lines compiled per second.
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(set.lines), benchmark::Counter::kIsIterationInvariantRate);
  // Checked once after all iterations: any report raised while compiling the generated scripts
  // marks the whole run as failed.
  if (velt::compiler::compiler.reportCount != 0) state.SkipWithError("the generated scripts reported");
}
BENCHMARK(compileScriptSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
