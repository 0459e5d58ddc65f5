// The player on a desktop: failures that speak, kept reports, --strict, --version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kit/kit.h"
#include "kit/log.h"
#include "support/test_support.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;

// A game of one script line, built by velt-tool.
void makeGame(const std::string& dir, const std::string& config, const std::string& start) {
  // The sources go in a sibling "-src" folder, so the game folder holds only the built files the
  // player reads.
  std::string src = dir + "-src";
  fs::create_directories(dir);
  writeText(src + "/config.txt", config);
  writeText(src + "/_start.s", start);
  std::string tool = binDir() + "/velt-tool";
  ASSERT_EQ(run({tool, "config", src + "/config.txt", "-o", dir + "/_CONFIG.VLT"}).status, 0);
  // Compiling writes _start.CMP next to the source, which is then packed as the script archive.
  // The graphics archive is packed with no inputs.
  ASSERT_EQ(run({tool, "compile", "--utf8", src + "/_start.s"}).status, 0);
  ASSERT_EQ(run({tool, "pack", "--family", "script", "-o", dir + "/vt_scr.vlt", src + "/_start.CMP"}).status, 0);
  ASSERT_EQ(run({tool, "pack", "--family", "graphics", "-o", dir + "/vt_gra.vlt"}).status, 0);
}

class Desktop : public ::testing::Test {
 protected:
  // Runs the player headless for 10 frames with its settings folder inside the scratch folder. Any
  // extra arguments are appended after these.
  RunResult play(const std::string& game, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {binDir() + "/velt", game, "--headless", "--frames", "10", "--config-dir",
                                     dir.file("cfg")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run(argv);
  }
  ScratchDir dir{"desktop"};
};

TEST_F(Desktop, DamagedDescriptionAndMissingFontSayWhy) {
  // A size code beyond the four sizes with no size of its own: no screen to open.
  makeGame(dir.file("game"), "title = t\nsize_code = 0\n", "a\n");
  std::vector<uint8_t> config;
  ASSERT_TRUE(kit::readFile(dir.file("game/_CONFIG.VLT"), config));
  // Byte 520 of the built description holds the size code, as the expected "size_code 9" message
  // shows. Codes past the four sizes with no size of their own leave a 0x0 screen.
  config[520] = 9;
  ASSERT_TRUE(kit::writeFile(dir.file("game/_CONFIG.VLT"), config.data(), config.size()));
  RunResult r = play(dir.file("game"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("velt: _CONFIG.VLT: screen size 0x0 (size_code 9) is out of range"), std::string::npos)
      << r.out;

  // No Japanese font anywhere: a line saying what to install, before any window.
  makeGame(dir.file("game2"), "title = t\nsize_code = 0\n", "a\n");
  // This fontconfig file lists only an empty folder and a scratch cache, so the player can find no
  // font at all.
  writeText(dir.file("fonts.conf"),
            "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><dir>" + dir.file("nofonts") +
                "</dir><cachedir>" + dir.file("fccache") + "</cachedir></fontconfig>\n");
  fs::create_directories(dir.file("nofonts"));
  // The caller's FONTCONFIG_FILE is saved and put back after the run, so later tests search the
  // usual fonts.
  const char* old = std::getenv("FONTCONFIG_FILE");
  std::string saved = old ? old : "";
  setenv("FONTCONFIG_FILE", dir.file("fonts.conf").c_str(), 1);
  r = play(dir.file("game2"));
  if (old) setenv("FONTCONFIG_FILE", saved.c_str(), 1); else unsetenv("FONTCONFIG_FILE");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("velt: no Japanese font is installed"), std::string::npos) << r.out;
}

TEST_F(Desktop, ReportsGoToStderrAndTheLogAndStrictFailsTheRun) {
  // @BG names a picture the game doesn't have, which causes a report but doesn't stop the game.
  makeGame(dir.file("game"), "title = t\nsize_code = 0\n", "@BG NOSUCHPICTURE\nあ\n");
  // Without --strict a report does not fail the run; it is on stderr and in the log.
  RunResult r = play(dir.file("game"), {"--log", dir.file("run.log")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("velt: report: "), std::string::npos) << r.out;
  std::string log = readText(dir.file("run.log"));
  EXPECT_NE(log.find(" report: "), std::string::npos) << log;
  EXPECT_NE(log.find("NOSUCHPICTURE"), std::string::npos) << log;
  // --quiet keeps stderr clean but not the log; --strict turns the report into status 3.
  r = play(dir.file("game"), {"--quiet", "--strict", "--log", dir.file("quiet.log")});
  // Under --strict the run ends with status 3 because of the report, and the output names
  // --strict. --quiet keeps the report line off stderr, but the log still holds it.
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_EQ(r.out.find("velt: report: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--strict"), std::string::npos) << r.out;
  EXPECT_NE(readText(dir.file("quiet.log")).find("NOSUCHPICTURE"), std::string::npos);
  // A clean game passes --strict.
  makeGame(dir.file("clean"), "title = t\nsize_code = 0\n", "あ\n");
  r = play(dir.file("clean"), {"--strict"});
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(Desktop, FixedTextsInEnglishOnlyWhenTheLocaleAsks) {
  // The input file holds SHIFT down from the first frame; with user_defaults set, the player then
  // prints its message that full screen was switched off.
  makeGame(dir.file("game"), "title = t\nsize_code = 0\nuser_defaults = 1\n", "a\n");
  writeText(dir.file("shift.txt"), "0 keydown SHIFT\n");
  const std::vector<std::string> shift = {"--input", dir.file("shift.txt")};
  RunResult r = play(dir.file("game"), shift);
  EXPECT_NE(r.out.find("velt: message: 全画面モードを解除しました。\n"), std::string::npos) << r.out;
  // Any English locale, with or without an encoding suffix, gives the English text; ja_JP gives
  // the Japanese. LC_ALL is left as "C" afterwards.
  for (const char* lang : {"en_GB.UTF-8", "en_US"}) {
    setenv("LC_ALL", lang, 1);
    r = play(dir.file("game"), shift);
    EXPECT_NE(r.out.find("velt: message: Full screen mode has been switched off.\n"), std::string::npos) << r.out;
  }
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  r = play(dir.file("game"), shift);
  EXPECT_NE(r.out.find("全画面モードを解除しました。"), std::string::npos) << r.out;
  setenv("LC_ALL", "C", 1);
}

TEST(DesktopLog, KeepsTheLastRunsAndEscapesControlCharacters) {
  ScratchDir dir("log");
  // Seven old logs named so they sort in order, plus one file without the .log extension.
  for (int i = 0; i < 7; ++i)
    writeText(dir.file("velt-2020010" + std::to_string(i) + "-000000-1.log"), "old\n");
  writeText(dir.file("other.txt"), "not a log\n");
  std::string why;
  // Keeping 3 leaves this run's log and the two newest old ones, numbers 5 and 6. Older logs are
  // deleted, and files that aren't logs are left alone.
  ASSERT_TRUE(kit::openLogFile(dir.path(), "", 3, &why)) << why;
  kit::logLine(kit::kLogInfo, "bell\x07 and\x1b[2J escape");
  const std::string path = kit::logFilePath();
  kit::closeLogFile();
  int logs = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) logs += e.path().extension() == ".log";
  EXPECT_EQ(logs, 3);  // this run and the two before it
  EXPECT_FALSE(fs::exists(dir.file("velt-20200104-000000-1.log")));
  EXPECT_TRUE(fs::exists(dir.file("velt-20200106-000000-1.log")));
  EXPECT_TRUE(fs::exists(dir.file("other.txt")));
  // Control characters are written as \x and two upper-case hex digits, so BEL and ESC can't act
  // on a terminal that shows the log.
  EXPECT_NE(readText(path).find("bell\\x07 and\\x1B[2J escape"), std::string::npos) << readText(path);
}

TEST(DesktopOptions, HelpVersionAndVerbosity) {
  for (const char* prog : {"velt", "velt-tool"}) {
    RunResult r = run({binDir() + "/" + prog, "--version"});
    EXPECT_EQ(r.status, 0) << prog;
    // rfind from position 0 checks that the output starts with the program's name followed by a
    // space.
    EXPECT_EQ(r.out.rfind(std::string(prog) + " ", 0), 0u) << r.out;
    r = run({binDir() + "/" + prog, "--help"});
    EXPECT_EQ(r.status, 0) << prog;
    EXPECT_NE(r.out.find("usage: "), std::string::npos) << r.out;
  }
  // --quiet keeps the lines of --verbose off stderr, a failure's line not.
  RunResult r = run({binDir() + "/velt", "/nonexistent-velt-game", "--quiet"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("cannot open the game folder"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace velt::test
