// velt-tool check and build-game as an author meets them: one broken source tree per fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "kit/jpeg.h"
#include "support/test_support.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;

// The tool runs as its own program from the build tree, so each test sees only its exit status and
// its printed output, as an author would.
std::string tool() { return binDir() + "/velt-tool"; }

// A small opaque picture as PNG bytes.
std::string pngBytes(int w, int h, uint32_t seed) {
  // The size is multiplied as size_t rather than int. Each pixel has its alpha byte forced to 0xFF
  // and colour bits that vary with the index and the seed, so pictures with different seeds or
  // sizes give different bytes. The mask keeps each colour byte at most 0x3F.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | static_cast<uint32_t>((i * 2654435761u + seed * 40503u) >> 8 & 0x3F3F3F);
  std::vector<uint8_t> out;
  // This uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(kit::encodePngPixels(pixels.data(), w, h, out));
  return std::string(out.begin(), out.end());
}

// This is the smallest valid description. Its size_code 1 lies inside the 0..4 range that the
// size_code case goes past.
constexpr const char* kConfig = "title = test\nsize_code = 1\nfont_size = 24\n";

// A source tree: the files given (path -> text); "pictures/BG01.png" is always there.
void makeTree(const std::string& root, const std::map<std::string, std::string>& files) {
  // Both folders are made even when no given file lies in them. BG01 always exists, so "@BG BG01"
  // in a case is never a fault of its own and only the fault the case adds gets reported.
  fs::create_directories(root + "/scripts");
  fs::create_directories(root + "/pictures");
  writeText(root + "/pictures/BG01.png", pngBytes(8, 8, 1));
  for (const auto& [path, text] : files) {
    // The parent of each given file is made first, so a file in any folder, such as "jpeg/P1.jpg",
    // can be written.
    fs::create_directories(fs::path(root + "/" + path).parent_path());
    writeText(root + "/" + path, text);
  }
}

struct Case {
  const char* what;
  std::map<std::string, std::string> files;
  // This is matched as a substring anywhere in the output, so the scratch folder in front of the
  // file name does not matter.
  const char* expected;  // the finding, from the file name on
  int status;            // of check and build-game
  int strictStatus;      // of check --strict
};

// Each case is one source tree and what check must say about it. The two encoding cases use the
// same source and expect different lines, so check must report the first bad line and also go on
// to the later one. Warning cases expect status 0 but strict status 1, and error cases expect 1
// for both.
TEST(Check, EachBrokenTreeGivesItsFindingAndStatus) {
  const std::string start = "scripts/_start.s";
  const std::vector<Case> cases = {
      {"jump to a missing script", {{"config.txt", kConfig}, {start, "@BG BG01\n@JMP nowhere\n"}},
       "_start.s:2:6: error: JMP to script \"NOWHERE\", which does not exist", 1, 1},
      {"jump to a missing label",
       {{"config.txt", kConfig}, {start, "@BG BG01\n@CALL other:NOLABEL\n"}, {"scripts/other.s", "@RETURN\n"}},
       "_start.s:2:13: error: CALL to label \"NOLABEL\", which script \"OTHER\" does not define", 1, 1},
      {"GO to a missing label", {{"config.txt", kConfig}, {start, "@BG BG01\n  @GO LOOP1\n"}},
       "_start.s:2:7: error: GO to label \"LOOP1\"", 1, 1},
      {"missing picture", {{"config.txt", kConfig}, {start, "@BG BG99,1\n"}},
       "_start.s:1:5: error: no picture named \"BG99\"", 1, 1},
      {"missing voice in an inline code", {{"config.txt", kConfig}, {start, "やあ[CV v001]\n"}},
       "_start.s:1:7: error: no voice named \"V001\"", 1, 1},
      {"missing music track", {{"config.txt", kConfig}, {start, "@MUSIC 2\n"}},
       "_start.s:1:8: error: no music track 2 (entry M02)", 1, 1},
      {"missing _start.s", {{"config.txt", kConfig}, {"scripts/other.s", "@BG BG01\n"}},
       "_start.s: error: there is no _start.s", 1, 1},
      {"size_code out of range", {{"config.txt", "title = t\nsize_code = 9\nfont_size = 24\n"}, {start, "@CLS\n"}},
       "config.txt:2:1: error: size_code = 9 is out of range (0..4)", 1, 1},
      {"unclosed block", {{"config.txt", kConfig}, {start, "@CLS\n!V1=1\n@IF V1=1\n{\n@CLS\n"}},
       "_start.s:4:1: error: this \"{\" is never closed", 1, 1},
      {"encoding", {{"config.txt", kConfig}, {start, "@CLS\nあ☃い\nok\nx\xFFy\n"}},
       "_start.s:2:2: error: the character \"☃\" (U+2603) has no Shift-JIS form", 1, 1},
      {"encoding, the second bad line", {{"config.txt", kConfig}, {start, "@CLS\nあ☃い\nok\nx\xFFy\n"}},
       "_start.s:4:2: error: the byte 0xFF is not UTF-8", 1, 1},
      {"choice block without items", {{"config.txt", kConfig}, {start, "@CLS\n@SELECT\nはい\n"}},
       "_start.s:2:1: error: this choice block has no items", 1, 1},
      {"unknown command", {{"config.txt", kConfig}, {start, "@CLS\n@BOGUS 1\n"}},
       "_start.s:2:1: error: unknown command \"BOGUS 1\"", 1, 1},
      {"keyword typo", {{"config.txt", kConfig}, {start, "@CLS\n@GAMEOVER\n"}},
       "_start.s:2:2: warning: \"GAMEOVER\" is read as the command GAME followed by \"OVER\"", 0, 1},
      {"precedence", {{"config.txt", kConfig}, {start, "!V1=1+V2*3\n"}},
       "_start.s:1:9: warning: expressions are read left to right", 0, 1},
      {"carry-over", {{"config.txt", kConfig}, {start, "@IF V1-1=3 @CLS\n"}},
       "_start.s:1:10: warning: the \"-\" before \"=\" carries over: the right side is read as 0 - 3 = -3", 0, 1},
      {"parentheses", {{"config.txt", kConfig}, {start, "!V1=2*(V2+1)\n"}},
       "_start.s:1:7: warning: parentheses do not group", 0, 1},
      {"undefined definition name", {{"config.txt", kConfig}, {start, "@CLS\n\t#HRAU\n"}},
       "_start.s:2:2: warning: #HRAU is not a defined name", 0, 1},
      {"label never jumped to", {{"config.txt", kConfig}, {start, "@CLS\n:SPARE\n@CLS\n"}},
       "_start.s:2:1: warning: label \"SPARE\" is never jumped to", 0, 1},
      {"missing config.txt", {{start, "@CLS\n"}}, "config.txt: warning: no config.txt", 0, 1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // Each case gets a fresh scratch folder, so no tree or built game is left over from an earlier
    // case.
    ScratchDir dir("check_case");
    const std::string src = dir.file("src");
    makeTree(src, c.files);
    RunResult r = run({tool(), "check", src});
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    // Every one of these faults is expected to print at least one note line besides its finding.
    EXPECT_NE(r.out.find(": note: "), std::string::npos) << r.out;
    EXPECT_EQ(run({tool(), "check", "--strict", src}).status, c.strictStatus);
    // build-game runs the same checks as check, so it must print the same finding and end with the
    // same status.
    RunResult b = run({tool(), "build-game", src, dir.file("out")});
    EXPECT_EQ(b.status, c.status) << b.out;
    EXPECT_NE(b.out.find(c.expected), std::string::npos) << b.out;
    // The script archive exists exactly when the build succeeded. A tree with only warnings is
    // built, while an error leaves nothing in out.
    EXPECT_EQ(fs::exists(dir.file("out/vt_scr.vlt")), c.status == 0);
  }
}

TEST(Check, TheDemoIsClean) {
  // There must be no output at all, not even the count line, which is printed only when there are
  // errors or warnings.
  RunResult r = run({tool(), "check", sourceDir() + "/demo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST(Check, BuiltGameIsCheckedFromItsArchives) {
  ScratchDir dir("check_game");
  const std::string src = dir.file("src");
  makeTree(src, {{"config.txt", kConfig},
                 {"scripts/_start.s", "@BG BG01\n@SPR CHAR_X\n@JMP other:THERE\n"},
                 {"scripts/other.s", ":HERE\n@RETURN\n"}});
  // --keep-going lets the build pass check errors, such as the missing picture CHAR_X and the
  // missing label THERE, so a game is made that still holds them.
  RunResult b = run({tool(), "build-game", "--keep-going", src, dir.file("game")});
  ASSERT_EQ(b.status, 0) << b.out;
  RunResult r = run({tool(), "check", dir.file("game")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("vt_scr.vlt:_START.S:2: error: no picture named \"CHAR_X\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("vt_scr.vlt:_START.S:3: error: JMP to label \"THERE\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("vt_scr.vlt:OTHER.S:1: warning: label \"HERE\" is never jumped to"), std::string::npos) << r.out;
  // A compile error still stops a build that keeps going past check errors.
  writeText(src + "/scripts/_start.s", "}\n");
  EXPECT_EQ(run({tool(), "build-game", "--keep-going", src, dir.file("game2")}).status, 1);
}

TEST(BuildGame, ReplacesItsOutputWholeAndKeepsSaves) {
  ScratchDir dir("build_replace");
  const std::string src = dir.file("src"), out = dir.file("game");
  // Making P1.jpg and then removing it leaves an empty jpeg folder. No jpeg archive is packed from
  // it, so the stale vt_jpg.vlt must vanish when the output is replaced whole.
  makeTree(src, {{"config.txt", kConfig}, {"scripts/_start.s", "@BG BG01\n"}, {"jpeg/P1.jpg", ""}});
  fs::remove(src + "/jpeg/P1.jpg");
  fs::create_directories(out + "/save");
  // Holding _CONFIG.VLT marks out as a game folder that build-game may replace.
  writeText(out + "/_CONFIG.VLT", "old");
  writeText(out + "/vt_jpg.vlt", "stale archive of an earlier build");
  writeText(out + "/save/slot1.sav", "progress");
  RunResult r = run({tool(), "build-game", src, out});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(fs::exists(out + "/vt_jpg.vlt"));
  EXPECT_TRUE(fs::exists(out + "/vt_gra.vlt"));
  EXPECT_EQ(readText(out + "/save/slot1.sav"), "progress");
  // Names starting with a dot are the ones build-game gives its work and old folders beside the
  // output.
  for (const auto& e : fs::directory_iterator(dir.path()))  // no temporary folders left
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();

  // A failed build leaves the game as it was.
  writeText(src + "/pictures/BAD.png", "not a picture");
  // The unreadable picture makes the build exit 1. The earlier vt_gra.vlt and the save must still
  // be in place.
  r = run({tool(), "build-game", src, out});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::exists(out + "/vt_gra.vlt"));
  EXPECT_EQ(readText(out + "/save/slot1.sav"), "progress");

  // A folder that is not a game is not replaced.
  fs::create_directories(dir.file("docs"));
  writeText(dir.file("docs/notes.txt"), "mine");
  // BAD.png is removed so that the refusal below can only come from the output folder.
  fs::remove(src + "/pictures/BAD.png");
  r = run({tool(), "build-game", src, dir.file("docs")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("is not a game folder"), std::string::npos) << r.out;
  EXPECT_EQ(readText(dir.file("docs/notes.txt")), "mine");
}

TEST(BuildGame, PicturesEncodedOnSeveralThreadsMatchASerialBuild) {
  ScratchDir dir("pack_jobs");
  std::vector<std::string> args = {"--family", "graphics"};
  // Twelve pictures are made with widths 40 to 51 and seeds 0 to 11, so each entry differs.
  for (int i = 0; i < 12; ++i) {
    std::string path = dir.file("P" + std::to_string(i) + ".png");
    writeText(path, pngBytes(40 + i, 30, static_cast<uint32_t>(i)));
    args.push_back(path);
  }
  auto pack = [&](const std::string& jobs, const std::string& out) {
    // The options come before the picture paths, and only the job count and the output change
    // between the two runs.
    std::vector<std::string> argv = {tool(), "pack", "--jobs", jobs, "-o", out};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
  };
  ASSERT_EQ(pack("1", dir.file("one.vlt")).status, 0);
  RunResult r = pack("4", dir.file("four.vlt"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");  // no progress line when stderr is not a terminal
  // The archives must match byte for byte, so packing on four threads must not change entry order
  // or content.
  EXPECT_EQ(readText(dir.file("one.vlt")), readText(dir.file("four.vlt")));
}

// The command table in the language reference is the one velt-tool commands prints.
TEST(Commands, ReferenceMatchesTheGenerator) {
  RunResult r = run({tool(), "commands", "--markdown"});
  ASSERT_EQ(r.status, 0);
  const std::string doc = readText(sourceDir() + "/docs/script-language.md");
  const std::string begin = "<!-- commands: generated by velt-tool commands --markdown -->\n";
  const std::string end = "<!-- end of commands -->";
  // The text between the two markers must equal the generator's output exactly, with nothing added
  // or removed.
  size_t a = doc.find(begin), b = doc.find(end);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_EQ(doc.substr(a + begin.size(), b - a - begin.size()), r.out)
      << "run: velt-tool commands --markdown, and paste it between the markers";
  // This checks one known row of the table, so an empty output cannot pass the comparison above on
  // its own.
  EXPECT_NE(r.out.find("| `@BG NAME[,SPEED]` | yes |"), std::string::npos);
  RunResult plain = run({tool(), "commands"});
  EXPECT_NE(plain.out.find("@SELTREE NAME"), std::string::npos);
  // Every command printed by the plain listing must have a description.
  EXPECT_EQ(plain.out.find("(no description)"), std::string::npos);
}

}  // namespace
}  // namespace velt::test
