// Fuzz target: a compiled script image read into a slot, listed, and run for a bounded
// number of records.
#include <cstdint>
#include <string>
#include <vector>

#include "core/report.h"
#include "engine/life.h"
#include "core/settings.h"
#include "core/state.h"
#include "graphics/graphics.h"
#include "kit/kit.h"
#include "compiler/compiler.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "core/variables.h"

namespace {

using namespace velt;

// Enough records to reach loops, calls and blocks; few enough that an endless script
// (a GO to itself is a valid image) ends the run quickly.
constexpr int kMaxSteps = 2000;

const uint8_t* image = nullptr;
size_t imageSize = 0;

void freshEngine() {
  static bool once = [] {
    kit::setGraphMode(640, 480);
    return true;
  }();
  (void)once;
  engine::resetEngineLife();
  core::process.screenWidth = 640;
  core::process.screenHeight = 480;
  core::play.gameMode = core::kModeScript;
  setReportSink([](int, const std::string&) {});
  // Blocking effects run their nested frames without drawing: only their counts matter here.
  graphics::setNestedFrame([] { return 0; });
  graphics::setImageLoader([](const std::string&) { return -1; });
  // Every jump or call finds the same image again, so they run instead of failing.
  script::setScriptLoader([](const std::string&, int slot) {
    std::string why;
    return script::parseScriptImage(image, imageSize, script::slots.slot[static_cast<size_t>(slot)], why);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  script::ScriptSlot slot;
  std::string why;
  if (!script::parseScriptImage(data, size, slot, why)) {
    if (why.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  const std::string listing = compiler::disassembleImage(slot);
  if (slot.codeSize > 0 && listing.empty()) __builtin_trap();

  image = data;
  imageSize = size;
  freshEngine();
  script::slots.slot[0] = slot;
  script::slots.slot[0].name = "FUZZ";
  script::slots.slot[0].pc = 0;
  // The player's frames wait for effects; here every wait is answered at once, so a loop of
  // transitions would make a screen capture per step. The run ends once making pictures has
  // cost this much (some fifty screens), as a player would have spread it over frames.
  constexpr uint64_t kMaxPixelsMade = uint64_t{1} << 24;
  const uint64_t madeAtStart = kit::pixelsMade();
  for (int i = 0; i < kMaxSteps && core::play.gameMode == core::kModeScript &&
                  kit::pixelsMade() - madeAtStart < kMaxPixelsMade;
       ++i) {
    script::stepScript(0);
    // Answer every wait at once, as clicks would, so the run keeps going.
    core::play.waitMode = 0;
    core::play.sleepMs = 0;
    if (core::play.effectWait != 0) {
      graphics::endTransition();
      graphics::composer.shakeType = 0;
      core::play.effectWait = 0;
    }
  }
  graphics::resetGraphics();
  script::setScriptLoader({});
  setReportSink(nullptr);
  return 0;
}
