// The real window under a private Xvfb: display refusals, a second player, the display
// keys, F12 against a headless shot, a game controller advancing the story.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "kit/desktop.h"
#include "kit/kit.h"
#include "support/test_support.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;

pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
  pid_t pid = fork();
  if (pid == 0) {
    FILE* f = std::fopen(log.c_str(), "w");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// One Xvfb for the whole program, on a display number of our own.
class Xvfb {
 public:
  static Xvfb& get() {
    static Xvfb x;
    return x;
  }
  bool ok() const { return pid_ > 0; }
  std::string display() const { return ":" + std::to_string(number_); }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  Xvfb() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    for (number_ = 140 + getpid() % 300; number_ < 900; number_ += 7) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number_)) || fs::exists("/tmp/.X" + std::to_string(number_) + "-lock"))
        continue;
      pid_ = spawn({"/usr/bin/Xvfb", display(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, "/dev/null");
      for (int i = 0; i < 100; ++i) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number_))) return;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  pid_t pid_ = -1;
  int number_ = 0;
};

std::map<std::string, std::vector<int>> readGeometry(const std::string& path) {
  std::map<std::string, std::vector<int>> out;
  std::istringstream in(readText(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string key;
    l >> key;
    for (int v; l >> v;) out[key].push_back(v);
  }
  return out;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Xvfb::get().ok()) GTEST_SKIP() << "Xvfb cannot start here";
    setenv("DISPLAY", Xvfb::get().display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.file("run").c_str(), 1);
    fs::create_directories(dir.file("run"));
    const std::string tool = binDir() + "/velt-tool";
    fs::create_directories(dir.file("src/scripts"));
    writeText(dir.file("src/config.txt"), "title = pad test\nsize_code = 1\n");
    writeText(dir.file("src/scripts/_start.s"), "@BG S000\nHello\n!V1=1\nWorld\n!V1=2\n:HOLD\n@GAME\n@GO HOLD\n");
    ASSERT_EQ(run({tool, "build-game", dir.file("src"), dir.file("game")}).status, 0);
    // The message font's cache is built once here, so the windowed runs start at once and
    // their input lines meet the frames they are written for.
    ASSERT_EQ(play("", {"--frames", "1"}, true).status, 0);
    ASSERT_TRUE(fs::exists(dir.file("game/_FONTSET.VLT")));
  }
  RunResult play(const std::string& input, std::vector<std::string> extra, bool headless = false) {
    writeText(dir.file("input.txt"), input);
    std::vector<std::string> argv = {binDir() + "/velt", dir.file("game"), "--input", dir.file("input.txt"),
                                     "--config-dir", dir.file("cfg")};
    if (headless) argv.push_back("--headless");
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run(argv);
  }
  ScratchDir dir{"window"};
};

TEST(NoDisplay, InvisibleDriversAreRefused) {
  ScratchDir dir("nodisplay");
  const std::string tool = binDir() + "/velt-tool";
  fs::create_directories(dir.file("src/scripts"));
  writeText(dir.file("src/config.txt"), "title = t\nsize_code = 0\n");
  writeText(dir.file("src/scripts/_start.s"), "a\n");
  ASSERT_EQ(run({tool, "build-game", dir.file("src"), dir.file("game")}).status, 0);
  const char* saved = std::getenv("DISPLAY");
  const std::string display = saved ? saved : "";
  struct Case {
    const char* driver;  // nullptr: no display at all
    const char* says;
  } cases[] = {{nullptr, "velt: no usable display"}, {"dummy", "invisible \"dummy\""}, {"offscreen", "invisible \"offscreen\""}};
  for (const Case& c : cases) {
    if (c.driver) {
      setenv("SDL_VIDEODRIVER", c.driver, 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
    }
    RunResult r = run({binDir() + "/velt", dir.file("game"), "--config-dir", dir.file("cfg")});
    EXPECT_EQ(r.status, 1) << (c.driver ? c.driver : "none");
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--headless"), std::string::npos) << r.out;
  }
  unsetenv("SDL_VIDEODRIVER");
  if (saved) setenv("DISPLAY", display.c_str(), 1);
}

TEST_F(Window, SecondPlayerSaysSo) {
  writeText(dir.file("first.txt"), "");
  pid_t first = spawn({binDir() + "/velt", dir.file("game"), "--config-dir", dir.file("cfg"), "--frames", "600",
                       "--verbose"},
                      dir.file("first.log"));
  // The first player holds the lock before it opens the display.
  for (int i = 0; i < 200 && readText(dir.file("first.log")).find("display:") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = 0; i < 20 && waitpid(first, nullptr, WNOHANG) == 0; ++i) {
    RunResult probe = play("", {"--frames", "1", "--quiet"});
    if (probe.status == 1) {
      EXPECT_NE(probe.out.find("velt: another velt player is already running"), std::string::npos) << probe.out;
      kill(first, SIGTERM);
      waitpid(first, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(first, SIGTERM);
  waitpid(first, nullptr, WNOHANG);
  FAIL() << "the second player was never refused: " << readText(dir.file("first.log"));
}

TEST_F(Window, AltEnterAndF11ToggleFullScreenKeepingTheAspect) {
  RunResult r = play("10 geometry " + dir.file("g0.txt") + "\n11 key Alt+Return\n20 geometry " + dir.file("g1.txt") +
                         "\n21 key F11\n30 geometry " + dir.file("g2.txt") + "\n",
                     {"--frames", "32", "--dump-vars", "V0-V3"});
  ASSERT_EQ(r.status, 0) << r.out;
  auto g0 = readGeometry(dir.file("g0.txt")), g1 = readGeometry(dir.file("g1.txt")),
       g2 = readGeometry(dir.file("g2.txt"));
  // Windowed: the game's 800 x 600 under the menu strip.
  EXPECT_EQ(g0["fullscreen"], std::vector<int>{0});
  EXPECT_EQ(g0["game"][2], 800);
  EXPECT_EQ(g0["game"][3], 600);
  // Full screen: the whole 1280 x 1024 screen, the picture 4:3 and centred, no strip.
  EXPECT_EQ(g1["fullscreen"], std::vector<int>{1});
  EXPECT_EQ(g1["window"], (std::vector<int>{1280, 1024}));
  EXPECT_EQ(g1["strip"], std::vector<int>{0});
  EXPECT_NEAR(g1["game"][2] * 600.0 / (g1["game"][3] * 800.0), 1.0, 0.01);
  EXPECT_EQ(g1["game"][0] * 2 + g1["game"][2], 1280);
  // F11 brings the window back as it was.
  EXPECT_EQ(g2["fullscreen"], std::vector<int>{0});
  EXPECT_EQ(g2["window"], g0["window"]);
  EXPECT_EQ(g2["game"], g0["game"]);
  EXPECT_NE(readText(dir.file("cfg/registry.ini")).find("CFG_SCR=0"), std::string::npos);
}

TEST_F(Window, F12WritesTheFrameAHeadlessShotShows) {
  // A still picture: the message window fades and types by the clock, which runs in real
  // time in a window and virtually headless.
  writeText(dir.file("src/scripts/_start.s"), "@BG S000\n:HOLD\n@GAME\n@GO HOLD\n");
  ASSERT_EQ(run({binDir() + "/velt-tool", "build-game", dir.file("src"), dir.file("game")}).status, 0);
  RunResult r = play("30 key F12\n", {"--frames", "40", "--screenshot-dir", dir.file("shots"), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<fs::path> shots;
  for (const auto& e : fs::directory_iterator(dir.file("shots"))) shots.push_back(e.path());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].filename().string().rfind("pad test-", 0), 0u) << shots[0];
  EXPECT_EQ(shots[0].extension(), ".png");
  r = play("30 shot " + dir.file("headless.png") + "\n", {"--frames", "40"}, true);
  ASSERT_EQ(r.status, 0) << r.out;
  int a = kit::loadPng(shots[0].string()), b = kit::loadPng(dir.file("headless.png"));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(kit::surface(a)->width, 800);
  EXPECT_TRUE(kit::surface(a)->pixels == kit::surface(b)->pixels);
}

TEST_F(Window, GameControllerAdvancesAndMovesThePointer) {
  // A virtual controller plugged in while the game waits on "Hello": A clicks to "World";
  // the d-pad, with nothing to jump between, moves the pointer 8 pixels a step.
  // Two presses: the first may only finish the typing of "Hello".
  RunResult r = play("5 pad attach\n10 dump " + dir.file("d10.json") +
                         "\n12 pad down a\n14 pad up a\n16 pad down a\n18 pad up a\n20 dump " +
                         dir.file("d20.json") + "\n20 geometry " + dir.file("g20.txt") +
                         "\n21 pad down dpright\n22 pad up dpright\n23 pad down dpdown\n24 pad up dpdown\n30 geometry " +
                         dir.file("g30.txt") + "\n",
                     {"--frames", "32"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(readText(dir.file("d10.json")).find("\"message\": \"Hello\""), std::string::npos)
      << readText(dir.file("d10.json"));
  EXPECT_NE(readText(dir.file("d20.json")).find("\"message\": \"World\""), std::string::npos)
      << readText(dir.file("d20.json"));
  auto g20 = readGeometry(dir.file("g20.txt")), g30 = readGeometry(dir.file("g30.txt"));
  EXPECT_EQ(g20["controllers"], std::vector<int>{1});
  ASSERT_EQ(g30["pointer"].size(), 2u);
  EXPECT_EQ(g30["pointer"][0], g20["pointer"][0] + 8);
  EXPECT_EQ(g30["pointer"][1], g20["pointer"][1] + 8);
}

TEST(ClickTargets, TheDPadGoesToTheNearestTargetAhead) {
  const std::vector<kit::ClickTarget> t = {{100, 100, 200, 40}, {100, 160, 200, 40}, {100, 220, 200, 40}, {400, 160, 80, 40}};
  EXPECT_EQ(kit::nextClickTarget(t, 200, 120, 0, 1), 1);   // down from the first item
  EXPECT_EQ(kit::nextClickTarget(t, 200, 180, 0, 1), 2);
  EXPECT_EQ(kit::nextClickTarget(t, 200, 240, 0, 1), -1);  // nothing below the last
  EXPECT_EQ(kit::nextClickTarget(t, 200, 180, 1, 0), 3);   // the button to the right
  EXPECT_EQ(kit::nextClickTarget(t, 440, 180, -1, 0), 1);  // and back to the item in line
  EXPECT_EQ(kit::nextClickTarget({}, 0, 0, 1, 0), -1);
}

}  // namespace
}  // namespace velt::test
