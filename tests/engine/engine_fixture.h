// Shared set-up of the engine tests: a fresh engine life in this process, and small game
// folders made with velt-tool for runs of the player.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/settings.h"
#include "engine/life.h"
#include "core/state.h"
#include "kit/kit.h"
#include "core/variables.h"
#include "support/test_support.h"

namespace velt::test {

// A fresh engine in this process with the headless kit and its settings folder in `dir`.
inline void freshEngine(const std::string& configDir, int width = 800, int height = 600) {
  engine::resetEngineLife();
  kit::Options o;
  o.headless = true;
  o.configDir = configDir;
  kit::configure(o);
  kit::setGraphMode(width, height);
  core::process.screenWidth = width;
  core::process.screenHeight = height;
  core::play.gameMode = core::kModeScript;
}

// Makes a playable game folder: _CONFIG.VLT from `config` (velt-tool config text), the
// script "_start" from `start` (UTF-8 source), a script and an empty graphics archive.
inline void makeGame(const std::string& dir, const std::string& config, const std::string& start) {
  std::string src = dir + "-src";
  std::filesystem::create_directories(dir);
  writeText(src + "/config.txt", config);
  writeText(src + "/_start.s", start);
  writeText(src + "/_DEF", "\n");
  std::string tool = binDir() + "/velt-tool";
  RunResult r = run({tool, "config", src + "/config.txt", "-o", dir + "/_CONFIG.VLT"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = run({tool, "compile", "--utf8", src + "/_start.s"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = run({tool, "pack", "--family", "script", "-o", dir + "/vt_scr.vlt", src + "/_start.CMP"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = run({tool, "pack", "--family", "graphics", "-o", dir + "/vt_gra.vlt"});
  ASSERT_EQ(r.status, 0) << r.out;
}

}  // namespace velt::test
