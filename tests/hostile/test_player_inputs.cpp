// Hostile game descriptions, settings, rule files and scripts against the player: each ends
// with a report within seconds and small memory, or plays on.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/report.h"
#include "engine/rules.h"
#include "hostile/hostile_fixture.h"
#include "kit/kit.h"
#include "script/slot.h"

using namespace velt;
using namespace velt::test;
namespace fs = std::filesystem;

namespace {

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// A description with a screen size nobody can allocate ends start-up with a line naming the
// file and the size, instead of an abort; velt-tool config refuses to write one.
TEST(HostileDescription, ScreenSizeOutOfRangeIsRefused) {
  ScratchDir dir("screen");
  const std::string game = dir.file("game");
  makeHostileGame(game);
  struct Case {
    const char* input;
    const char* size;
  };
  for (const Case& c : {Case{"config_negative_width.vlt", "-1x480"}, Case{"config_32767.vlt", "32767x32767"},
                        Case{"config_16384.vlt", "16384x16384"}}) {
    copyFile(inputFile(c.input), game + "/_CONFIG.VLT");
    Measured m = playHostile(game, dir.file("cfg"), "2 dump " + dir.file("d.json") + "\n");
    EXPECT_EQ(m.status, 1) << c.input << ": " << m.out;
    EXPECT_NE(m.out.find("_CONFIG.VLT"), std::string::npos) << m.out;
    EXPECT_NE(m.out.find(c.size), std::string::npos) << m.out;
    EXPECT_FALSE(fs::exists(dir.file("d.json")));
    EXPECT_BOUNDED(m);
  }
  writeText(dir.file("config.txt"), "title = x\nsize_code = 4\nscreen_width = -1\nscreen_height = 480\n");
  RunResult r = run({binDir() + "/velt-tool", "config", dir.file("config.txt"), "-o", dir.file("_CONFIG.VLT")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("config.txt(4): screen size -1x480"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir.file("_CONFIG.VLT")));
}

// "_CONFIG.VLT" as a pipe or a link to a device ends start-up at once with the reason; a
// huge one is read only for its 4096 bytes; an empty one reads as all zero.
TEST(HostileDescription, OnlyItsFirst4096BytesOfARegularFile) {
  ScratchDir dir("cfgfile");
  const std::string game = dir.file("game");
  makeHostileGame(game);
  fs::remove(game + "/_CONFIG.VLT");
  ASSERT_EQ(mkfifo((game + "/_CONFIG.VLT").c_str(), 0600), 0);
  Measured m = playHostile(game, dir.file("cfg"));
  EXPECT_EQ(m.status, 1) << m.out;
  EXPECT_NE(m.out.find("_CONFIG.VLT: is not a regular file"), std::string::npos) << m.out;
  EXPECT_BOUNDED(m);

  fs::remove(game + "/_CONFIG.VLT");
  fs::create_symlink("/dev/zero", game + "/_CONFIG.VLT");
  m = playHostile(game, dir.file("cfg"));
  EXPECT_EQ(m.status, 1) << m.out;
  EXPECT_NE(m.out.find("not a regular file"), std::string::npos) << m.out;
  EXPECT_BOUNDED(m);

  // A sparse gigabyte: only the first 4096 bytes count (all zero: 640 x 480).
  fs::remove(game + "/_CONFIG.VLT");
  writeText(game + "/_CONFIG.VLT", "");
  m = playHostile(game, dir.file("cfg"), "2 dump " + dir.file("d0.json") + "\n");
  EXPECT_EQ(m.status, 0) << m.out;
  EXPECT_TRUE(fs::exists(dir.file("d0.json"))) << m.out;
  ASSERT_EQ(truncate((game + "/_CONFIG.VLT").c_str(), off_t{1} << 30), 0);
  m = playHostile(game, dir.file("cfg"), "2 dump " + dir.file("d1.json") + "\n");
  EXPECT_EQ(m.status, 0) << m.out;
  EXPECT_TRUE(fs::exists(dir.file("d1.json"))) << m.out;
  EXPECT_BOUNDED(m);
}

// Settings out of range are put right before they are used: the screen mode is reset (and
// written back) before the window menu is built, so the menu is whole; a font adjustment at
// the end of int's range is reset instead of overflowing.
TEST(HostileSettings, OutOfRangeValuesAreResetAndTheMenuIsWhole) {
  ScratchDir dir("cfgscr");
  const std::string game = dir.file("game");
  makeHostileGame(game);
  for (const char* value : {"3", "-1", "99999999999", "2147483647"}) {
    const std::string cfg = dir.file(std::string("cfg") + value);
    fs::create_directories(cfg);
    writeText(cfg + "/registry.ini", std::string("[Software\\hostile\\hostile]\nCFG_SCR=") + value +
                                         "\nFONT_ADJ=2147483647\nFONT_Y_ADJ=-2147483648\n");
    Measured m = playHostile(game, cfg, "2 dump " + dir.file("d.json") + "\n");
    EXPECT_EQ(m.status, 0) << m.out;
    const std::string d = readText(dir.file("d.json"));
    EXPECT_NE(d.find("\"screenMode\": 0"), std::string::npos) << value << ": " << d;
    EXPECT_NE(d.find("最大化"), std::string::npos) << value << ": " << d;
    const std::string reg = readText(cfg + "/registry.ini");
    EXPECT_NE(reg.find("CFG_SCR=0\n"), std::string::npos) << reg;
    EXPECT_NE(reg.find("FONT_ADJ=0\n"), std::string::npos) << reg;
    EXPECT_BOUNDED(m);
  }
}

// An unreadable settings file is reported at start-up and left as it is.
TEST(HostileSettings, UnreadableFileIsReportedAndKept) {
  ScratchDir dir("unreadable");
  const std::string game = dir.file("game");
  makeHostileGame(game);
  fs::create_directories(dir.file("cfg/registry.ini"));  // a folder where the file belongs
  Measured m = playHostile(game, dir.file("cfg"), "0 keydown SHIFT\n");
  EXPECT_NE(m.out.find("registry.ini: is a folder"), std::string::npos) << m.out;
  EXPECT_TRUE(fs::is_directory(dir.file("cfg/registry.ini")));
  EXPECT_BOUNDED(m);
}

// Rule-file expansion is bounded: a few kilobytes of bodies, faces and parts cannot ask for
// gigabytes of definitions. The expansion stops at the bound with a report naming the file.
TEST(HostileRules, ExpansionIsBounded) {
  script::ScriptSlot slot;
  slot.strings.push_back("");
  slot.strings.push_back("PREFIX:CHARACTER_WITH_A_LONG_NAME_,PATH_TO_THE_PICTURES_OF_THIS_CHARACTER/");
  slot.strings.push_back("{");
  for (const char* kind : {"BODY", "FACE", "PARTS", "PARTS2"})
    for (int i = 0; i < 30; ++i)
      slot.strings.push_back(std::string(kind) + ":" + kind + "_NAME_" + std::to_string(i) + ",PICTURE_" +
                             std::to_string(i) + ",1,1");
  slot.strings.push_back("}");
  size_t bytes = 0;
  for (const auto& s : slot.strings) bytes += s.size() + 1;
  EXPECT_LT(bytes, 5000u);
  Reports reports;
  engine::resetRules();
  engine::expandRules(0, slot);
  EXPECT_LE(engine::rules.charDefs.size(), size_t(engine::kMaxRuleLines));
  size_t text = 0;
  for (const auto& l : engine::rules.charDefs) text += l.size();
  EXPECT_LE(text, engine::kMaxRuleBytes);
  ASSERT_EQ(reports.texts.size(), 1u);
  EXPECT_NE(reports.texts[0].find("_SPRSET"), std::string::npos) << reports.texts[0];
  // What fits is kept whole: the list ends with a complete definition.
  ASSERT_FALSE(engine::rules.charDefs.empty());
  engine::resetRules();
}

// A headless frame's script budget counts the pictures it decodes, so a loop that keeps
// loading a picture still gives frames at a steady pace; a loop on a missing picture
// reports it once with a count instead of a flood; a huge wheel line stays in range.
TEST(HostileScripts, FramesStayBoundedAndReportsDoNotFlood) {
  ScratchDir dir("loops");
  const std::string reload = dir.file("reload");
  const std::string src = reload + "-src";
  fs::create_directories(src + "/scripts");
  fs::create_directories(src + "/pictures");
  writeText(src + "/config.txt", "title = loops\nsize_code = 0\nfont_size = 24\n");
  // A colour filter (S15) keeps loaded pictures out of the image cache: every load decodes.
  writeText(src + "/scripts/_start.s", "!S15=1\n:TOP\n@BG BIG,0\n@GO TOP\n");
  kit::Surface s;
  s.width = 1024;
  s.height = 1024;
  s.pixels.resize(size_t(s.width) * s.height);
  for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = 0xFF000000u | uint32_t(i % 1024) * 0x010101u;
  ASSERT_TRUE(kit::savePng(src + "/pictures/BIG.png", s));
  RunResult built = run({binDir() + "/velt-tool", "build-game", src, reload});
  ASSERT_EQ(built.status, 0) << built.out;
  Measured m = playHostile(reload, dir.file("cfg1"), "5 dump " + dir.file("d.json") + "\n", 6);
  EXPECT_EQ(m.status, 0) << m.out;
  EXPECT_TRUE(fs::exists(dir.file("d.json")));
  EXPECT_BOUNDED(m);

  const std::string missing = dir.file("missing");
  makeHostileGame(missing, ":TOP\n@BG NOPE,0\n@GO TOP\n");
  m = playHostile(missing, dir.file("cfg2"), "1 wheel 2147483647\n1 wheel 2147483647\n2 wheel -99999999999\n", 30);
  EXPECT_EQ(m.status, 0) << m.out;
  EXPECT_LT(countOf(m.out, "NOPE"), 10) << m.out.substr(0, 2000);
  EXPECT_NE(m.out.find("(repeated "), std::string::npos) << m.out.substr(0, 2000);
  EXPECT_BOUNDED(m);
}

// Every kept hostile input, planted where it would do harm, against the player and
// velt-tool unpack: each run ends within seconds, with small memory.
TEST(HostileInputs, EveryKeptInputStaysBounded) {
  ScratchDir dir("every");
  const std::string base = dir.file("base");
  makeHostileGame(base);
  int n = 0;
  for (const auto& e : fs::directory_iterator(sourceDir() + "/tests/hostile_inputs")) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".py")) continue;
    const std::string game = dir.file("game" + std::to_string(n++));
    fs::copy(base, game, fs::copy_options::recursive);
    std::string as = name.starts_with("config_") ? "_CONFIG.VLT" : name.ends_with(".jpg") ? "vt_jpg.vlt" : "vt_apnd3.vlt";
    if (name == "jpeg_bomb.vlt") as = "vt_jpg.vlt";
    if (name == "picture_17gb.vlt") as = "vt_gra2.vlt";
    copyFile(e.path().string(), game + "/" + as);
    Measured m = playHostile(game, dir.file("cfg"));
    EXPECT_BOUNDED(m);
    EXPECT_NE(m.status, -1) << name << ": " << m.out;
    if (name.ends_with(".vlt") && !name.starts_with("config_")) {
      Measured u = runMeasured({binDir() + "/velt-tool", "unpack", "-o", dir.file("out" + std::to_string(n)), e.path().string()});
      EXPECT_BOUNDED(u);
      EXPECT_NE(u.status, -1) << name << ": " << u.out;
    }
  }
  EXPECT_GE(n, 9);
}
