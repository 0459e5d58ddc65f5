// A small story for interpreter and control-flow tests: scripts compiled from UTF-8 text,
// loaded by name, stepped record by record.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/report.h"
#include "engine/life.h"
#include "core/settings.h"
#include "core/state.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "compiler/compiler.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "core/variables.h"

namespace velt::script::testing {

using namespace velt::compiler;
using namespace velt::core;

// UTF-8 literals as plain strings.
inline std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

class Story : public ::testing::Test {
 protected:
  std::map<std::string, std::vector<uint8_t>> images;
  std::vector<std::string> reports;  // UTF-8
  ReportSink oldSink;

  void SetUp() override {
    engine::resetEngineLife();
    core::play.gameMode = core::kModeScript;
    oldSink = setReportSink([this](int, const std::string& t) { reports.push_back(kit::toUtf8(t)); });
    setScriptLoader([this](const std::string& name, int slot) {
      auto it = images.find(name);
      if (it == images.end()) return false;
      std::string why;
      if (!parseScriptImage(it->second.data(), it->second.size(), slots.slot[static_cast<size_t>(slot)], why))
        return false;
      if (slot == 0) slots.readMarkBase = -1;
      return true;
    });
  }
  void TearDown() override {
    setScriptLoader({});
    setReportSink(oldSink);
  }

  // Compiles a UTF-8 source under `name`; the compile must be clean.
  void add(const std::string& name, const std::string& source, CompileOptions options = {}) {
    resetCompiler();
    std::vector<uint8_t> image;
    ASSERT_TRUE(compileSource(name, kit::toCp932(source), options, image));
    ASSERT_EQ(compiler::compiler.reportCount, 0) << name;
    images[kit::upperCp932(name)] = image;
  }
  // Adds the script and opens it in slot 0.
  void start(const std::string& name, const std::string& source) {
    add(name, source);
    ASSERT_EQ(openScript(name, 0), 0);
  }

  int step() { return stepScript(0); }

  // Steps, yields or not, until the script waits for a click, stops, or `limit` records ran.
  int runToWait(int limit = 100000) {
    int n = 0;
    while (n < limit && core::play.gameMode == core::kModeScript && core::play.waitMode == 0) {
      step();
      ++n;
    }
    return n;
  }
  // Ends a click wait as a click would and runs on.
  int clickOn(int limit = 100000) {
    core::play.waitMode = 0;
    return runToWait(limit);
  }

  int V(int n) { return vars.V[static_cast<size_t>(n)]; }
  std::string message() { return kit::toUtf8(interp.message); }
  bool reported(const std::string& utf8) {
    for (const auto& r : reports)
      if (r.find(utf8) != std::string::npos) return true;
    return false;
  }
};

}  // namespace velt::script::testing
