// Whole runs of the player, headless: start-up failures, window scale, timing, the menu.
#include <cstdlib>
#include <filesystem>

#include "engine_fixture.h"
#include "kit/encoding.h"

using namespace velt;
using namespace velt::test;

namespace {

// Base config that tests extend by appending whole lines (user_defaults, window_sizing,
// key_disable), so it has to end in a newline.
const char* kConfig = "title = テスト\nsize_code = 1\n";
const char* kStart = "こんにちは\n";

class Player : public ::testing::Test {
 protected:
  // XDG_RUNTIME_DIR is set in this process, and the spawned players inherit it, which gives each
  // test its own lock folder.
  void SetUp() override {
    // Each test has its own runtime folder, so the instance lock is ours alone.
    setenv("XDG_RUNTIME_DIR", dir.file("run").c_str(), 1);
    std::filesystem::create_directories(dir.file("run"));
  }

  // Every run is headless and stops after 20 frames. input.txt sits at one fixed path and is
  // rewritten on each call. `extra` goes after the fixed arguments, so a test can add --display or
  // --frame-ms.
  RunResult play(const std::string& game, const std::string& input, std::vector<std::string> extra = {}) {
    writeText(dir.file("input.txt"), input);
    std::vector<std::string> argv = {binDir() + "/velt", game, "--headless", "--frames", "20", "--input",
                                     dir.file("input.txt"), "--config-dir", dir.file("cfg")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run(argv);
  }

  // The value of a top-level number key in a dump.
  static double number(const std::string& json, const std::string& key) {
    // The pattern is quote, key, quote, colon, space, so the number starts key.size() + 4
    // characters after the match. For "lagFrames" that is 9 + 4 = 13.
    size_t at = json.find("\"" + key + "\": ");
    // -12345 stands for an absent key; no expectation in these tests uses that value.
    if (at == std::string::npos) return -12345;
    return std::atof(json.c_str() + at + key.size() + 4);
  }

  // The player's settings folder is cfg, and the screen mode is persisted there as a CFG_SCR line.
  std::string registry() { return readText(dir.file("cfg/registry.ini")); }

  ScratchDir dir{"player"};
};

}  // namespace

TEST_F(Player, RunsAndDumps) {
  makeGame(dir.file("game"), kConfig, kStart);
  // The dump is taken at frame 3, so frameCount must read 3.
  RunResult r = play(dir.file("game"), "3 dump " + dir.file("d.json") + "\n");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string d = readText(dir.file("d.json"));
  EXPECT_EQ(number(d, "frameCount"), 3);
  EXPECT_EQ(number(d, "gameMode"), 1);
  EXPECT_NE(d.find("\"name\": \"_START\""), std::string::npos) << d;
  EXPECT_NE(d.find("\"S16\": 60"), std::string::npos) << d;
  // Outside a story "セーブ" and "ロード" are grey.
  EXPECT_NE(d.find("\"menu\": [\"終了\", \"タイトルへ戻る\", \"ゲーム終了\", \"セーブ (grey)\", \"ロード (grey)\", \"設定\", \"最大化\"]"),
            std::string::npos)
      << d;
}

TEST_F(Player, StartFailuresSpeak) {
  // No _CONFIG.VLT: one line naming the folder, nothing else happens.
  std::filesystem::create_directories(dir.file("empty"));
  // The dump is requested at frame 0, so its absence shows the run stopped before any frame was
  // played.
  RunResult r = play(dir.file("empty"), "0 dump " + dir.file("d0.json") + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("velt: " + std::filesystem::canonical(dir.file("empty")).string() + ": not a game folder"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("d0.json")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("empty/save")));

  // A headless run is a check, not a second player: a windowed player of the same game
  // holding its lock does not stop it.
  makeGame(dir.file("game"), kConfig, kStart);
  // The lock is taken in this test process under the same name a windowed player would use. It is
  // released right after the run so the later steps are not held by it.
  ASSERT_TRUE(kit::acquireInstanceLock("VELT_EXEC", dir.file("game")));
  r = play(dir.file("game"), "0 dump " + dir.file("d1.json") + "\n");
  kit::releaseInstanceLock();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("d1.json"))) << r.out;

  // Missing base archive: one message and one line naming the archive, then shutdown.
  std::filesystem::remove(dir.file("game/vt_gra.vlt"));
  r = play(dir.file("game"), "0 dump " + dir.file("d2.json") + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("velt: message:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("vt_gra.vlt"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("d2.json")));
}

TEST_F(Player, MissingStartScript) {
  makeGame(dir.file("game"), kConfig, kStart);
  std::string tool = binDir() + "/velt-tool";
  // Packing the script family with no input files overwrites vt_scr.vlt with an empty archive, so
  // _START cannot be found.
  ASSERT_EQ(run({tool, "pack", "--family", "script", "-o", dir.file("game/vt_scr.vlt")}).status, 0);
  RunResult r = play(dir.file("game"), "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("起動に必要なファイルがみつかりません。"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("velt: _START: "), std::string::npos) << r.out;
}

TEST_F(Player, ShiftAtStartLeavesFullScreen) {
  makeGame(dir.file("game"), std::string(kConfig) + "user_defaults = 1\n", kStart);
  // With user_defaults = 1 the game would start full screen, as the next test shows. Shift held at
  // frame 0 gives the notice and writes CFG_SCR=0. The test expects no dump, so the run ends at
  // the notice with status 0.
  RunResult r = play(dir.file("game"), "0 keydown SHIFT\n0 dump " + dir.file("d.json") + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("全画面モードを解除しました。\n全画面で問題が生じる環境では最大化をご利用ください。"), std::string::npos)
      << r.out;
  EXPECT_NE(registry().find("CFG_SCR=0"), std::string::npos) << registry();
  EXPECT_FALSE(std::filesystem::exists(dir.file("d.json")));
}

TEST_F(Player, FullScreenIsKeptForTheNextStart) {
  makeGame(dir.file("game"), std::string(kConfig) + "user_defaults = 1\n", kStart);
  RunResult r = play(dir.file("game"), "2 dump " + dir.file("d.json") + "\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(number(readText(dir.file("d.json")), "screenMode"), 1);
  EXPECT_NE(registry().find("CFG_SCR=1"), std::string::npos) << registry();
}

TEST_F(Player, WindowScaleFitsALowDesktop) {
  // With sizing 0 on a 600-pixel-high desktop, the expected scale is 600 / 664 ≈ 0.904. A 664-high
  // desktop, or sizing 1 or 2, keeps 1.0.
  struct Case {
    std::string sizing, display;
    double scale;
  } cases[] = {
      {"0", "1024x600@75", 600.0 / 664.0},
      {"1", "1024x600@75", 1.0},
      {"2", "1024x600@75", 1.0},
      {"0", "1024x664@60", 1.0},
  };
  makeGame(dir.file("game"), kConfig, kStart);
  for (const auto& c : cases) {
    writeText(dir.file("c.txt"), std::string(kConfig) + "window_sizing = " + c.sizing + "\n");
    ASSERT_EQ(run({binDir() + "/velt-tool", "config", dir.file("c.txt"), "-o", dir.file("game/_CONFIG.VLT")}).status, 0);
    RunResult r = play(dir.file("game"), "1 dump " + dir.file("d.json") + "\n", {"--display", c.display});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string d = readText(dir.file("d.json"));
    EXPECT_NEAR(number(d, "windowScale"), c.scale, 1e-6) << c.sizing << " " << c.display;
    if (c.display == "1024x600@75") {
      // S16 follows the refresh rate given in --display: 75 here, against the 60 seen in
      // RunsAndDumps.
      EXPECT_NE(d.find("\"S16\": 75"), std::string::npos);
    }
    // The "標準サイズ" menu item is expected in the dump exactly when the window is not at scale 1.0.
    EXPECT_EQ(d.find("標準サイズ") != std::string::npos, c.scale != 1.0) << d;
  }
}

TEST_F(Player, LagFramesFromFrameTime) {
  makeGame(dir.file("game"), kConfig, kStart);
  struct Case {
    const char* frameMs;
    int lag;
  } cases[] = {{"16", 0}, {"40", 2}, {"200", 0}};
  for (const auto& c : cases) {
    RunResult r = play(dir.file("game"), "4 dump " + dir.file("d.json") + "\n", {"--frame-ms", c.frameMs});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(number(readText(dir.file("d.json")), "lagFrames"), c.lag) << c.frameMs;
  }
}

TEST_F(Player, BadCommandLines) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--frames"}, {"--display", "big"}, {"--nope"},
                                        {"--dump-vars", "X1-X2"}, {"a", "b"}}) {
    std::vector<std::string> argv = {binDir() + "/velt"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run(argv);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out.rfind("velt: ", 0), 0u) << r.out;
  }
}

TEST_F(Player, KeysThroughTheInputFile) {
  struct Case {
    std::string config;
    int screenMode;
  } cases[] = {{"", 2}, {"key_disable = 1\n", 0}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir.file("cfg"));  // the screen mode is remembered there
    makeGame(dir.file("game"), std::string(kConfig) + c.config, kStart);
    // W at frame 3 moves the screen mode from 0 to 2. With key_disable = 1 the key is not acted
    // on, and the mode stays 0.
    RunResult r = play(dir.file("game"), "3 key W\n5 dump " + dir.file("d.json") + "\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(number(readText(dir.file("d.json")), "screenMode"), c.screenMode) << c.config;
    // Ctrl held skips; released, skipping stops.
    r = play(dir.file("game"), "3 keydown CTRL\n4 dump " + dir.file("h.json") + "\n6 keyup CTRL\n7 dump " +
                                   dir.file("u.json") + "\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(number(readText(dir.file("h.json")), "skipOn"), 1);
    EXPECT_EQ(number(readText(dir.file("u.json")), "skipOn"), 0);
  }
}
