// A small game in this process for the choice screens: scripts and data files compiled from
// UTF-8 text, solid-colour pictures by name, the real input dispatch and composer.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "choices/choices.h"
#include "choices/choices_local.h"
#include "compiler/compiler.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/variables.h"
#include "engine/frame.h"
#include "engine/life.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "script/interpreter.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "support/test_support.h"

namespace velt::choices::testing {

using namespace velt::core;

inline std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

struct Pic {
  int w = 0, h = 0;
  uint32_t argb = 0;
};

class ChoiceGame : public ::testing::Test {
 protected:
  std::map<std::string, std::vector<uint8_t>> scripts;
  std::map<std::string, Pic> pictures;  // upper-case names
  test::Reports reports;
  test::ScratchDir config{"choices"};

  void SetUp() override {
    engine::resetEngineLife();
    kit::Options o;
    o.headless = true;
    o.configDir = config.path();
    kit::configure(o);
    kit::setGraphMode(800, 600);
    process.screenWidth = 800;
    process.screenHeight = 600;
    play.gameMode = kModeScript;
    script::setScriptLoader([this](const std::string& name, int slot) {
      auto it = scripts.find(kit::upperCp932(name));
      if (it == scripts.end()) return false;
      std::string why;
      return script::parseScriptImage(it->second.data(), it->second.size(),
                                      script::slots.slot[static_cast<size_t>(slot)], why);
    });
    pictureLoader = [this](const std::string& name) {
      auto it = pictures.find(kit::upperCp932(name));
      if (it == pictures.end()) return -1;
      const int img = kit::createImage(it->second.w, it->second.h);
      if (kit::Surface* s = kit::surface(img)) std::fill(s->pixels.begin(), s->pixels.end(), it->second.argb);
      return img;
    };
  }
  void TearDown() override {
    engine::resetEngineLife();
    pictureLoader = {};
  }

  void add(const std::string& name, const std::string& utf8) {
    compiler::resetCompiler();
    std::vector<uint8_t> image;
    ASSERT_TRUE(compiler::compileSource(name, kit::toCp932(utf8), {}, image)) << name;
    scripts[kit::upperCp932(name)] = image;
  }
  // Starts the story script and runs it until it waits (a menu, a map, a click).
  void start(const std::string& utf8) {
    add("A", utf8);
    play.gameMode = kModeScript;
    play.waitMode = 0;
    ASSERT_EQ(script::openScript("A", 0), 0);
    run();
  }
  void run(int limit = 10000) {
    // Effects end at once: frames are checked as they stand after them.
    for (int n = 0; n < limit && play.gameMode == kModeScript && play.waitMode == 0; ++n) {
      graphics::endTransition();
      engine::interpreterStep();
    }
    graphics::endTransition();
  }

  // The player's hand: the pointer to (x, y), a click, through the input dispatch.
  void moveTo(int x, int y) {
    kit::setMousePosition(x, y);
    engine::inputDispatch();
  }
  void click(int buttons = 1) {
    engine::pressHandler(buttons);
    run();
  }
  void frame() { graphics::composeFrame(); }
  uint32_t px(int x, int y) {
    const kit::Surface* s = kit::surface(kit::kBackBuffer);
    return s ? s->row(y)[x] & 0xFFFFFFu : 0xDEADBEEF;
  }
  int V(int n) { return vars.V[static_cast<size_t>(n)]; }
  bool reported(const std::string& utf8) {
    for (const auto& r : reports.texts)
      if (kit::toUtf8(r).find(utf8) != std::string::npos) return true;
    return false;
  }
  std::vector<int> sounds() { return playedSounds(); }
};

}  // namespace velt::choices::testing
