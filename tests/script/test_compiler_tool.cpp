// velt-tool compile and disasm as an author runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/encoding.h"
#include "support/test_support.h"

using namespace velt::test;
namespace fs = std::filesystem;

namespace {

std::string tool() { return binDir() + "/velt-tool"; }

// Sources are read as Shift-JIS unless --utf8 is given, so test text written in UTF-8 is converted
// to CP932 first.
void writeSjis(const std::string& path, const std::string& utf8) {
  writeText(path, velt::kit::toCp932(utf8));
}

// Builds a 4096-byte config image of zeros with only the bytes at offsets 524 and 526 set, and
// saves it as _CONFIG.VLT inside dir. OptionsUtf8OutAndConfig passes 2 and 1.
std::string config(const ScratchDir& dir, int textWaitMode, int nameBracketMode) {
  std::string bytes(4096, '\0');
  bytes[524] = static_cast<char>(textWaitMode);
  bytes[526] = static_cast<char>(nameBracketMode);
  std::string path = dir.file("_CONFIG.VLT");
  writeText(path, bytes);
  return path;
}

// Compiling a folder writes each source's .CMP beside it, whatever the case of the extension.
// _DEF.S only supplies #-definitions, such as #HERO expanding to 太郎 inside the message of a.s, and
// gets no image of its own.
TEST(CompileTool, FolderWithDefinitionsCompilesBesideTheSources) {
  ScratchDir dir("compile_folder");
  fs::create_directories(dir.file("src"));
  writeSjis(dir.file("src/_DEF.S"), "; definitions\n#HERO\t太郎\n");
  writeSjis(dir.file("src/a.s"), "#HERO、こんにちは。\n@BG bg01,200\n");
  writeSjis(dir.file("src/B.S"), "#RULE_BG\nX\n");
  RunResult r = run({tool(), "compile", dir.file("src")});
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(fs::exists(dir.file("src/a.CMP")));
  ASSERT_TRUE(fs::exists(dir.file("src/B.CMP")));
  EXPECT_FALSE(fs::exists(dir.file("src/_DEF.CMP")));

  RunResult d = run({tool(), "disasm", dir.file("src/a.CMP")});
  EXPECT_EQ(d.status, 0);
  // disasm prints the offset, source line, opcode number and name, then the operands. For "@BG
  // bg01,200" the speed 200 is read as 129 and the name is upper-cased, and opcode 16 matches the
  // payload byte 10 (hex) in the line table test.
  EXPECT_NE(d.out.find("0000  line 0    1 MESSAGE  \"太郎、こんにちは。\""), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("line 1    4 PAGEWAIT"), std::string::npos);
  EXPECT_NE(d.out.find("line 1   16 BG  129, \"BG01\""), std::string::npos);
  EXPECT_NE(d.out.find("line 2   31 END"), std::string::npos);
}

// With --out the image goes to out/ and not beside the source.
TEST(CompileTool, OptionsUtf8OutAndConfig) {
  ScratchDir dir("compile_options");
  writeText(dir.file("s.S"), "【花子】やあ\nこんにちは\n\n");
  std::string cfg = config(dir, 2, 1);
  RunResult r = run({tool(), "compile", "--utf8", "--config", cfg, "--out", dir.file("out"),
                     dir.file("s.S")});
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(fs::exists(dir.file("out/s.CMP")));
  EXPECT_FALSE(fs::exists(dir.file("s.CMP")));
  RunResult d = run({tool(), "disasm", dir.file("out/s.CMP")});
  // With this config the bracketed 【花子】 name becomes opcode 13, the same as a ">" name line, and
  // the empty third line gives NOP and then PAGEWAIT.
  EXPECT_NE(d.out.find("13 SPEAKER  \"花子\""), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("line 2    0 NOP"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("line 2    4 PAGEWAIT"), std::string::npos) << d.out;
}

// Labels compare without regard to case, so ":top" duplicates ":TOP". Report lines are 1-based and
// carry the file path, and the reports make the run exit with status 1.
TEST(CompileTool, ReportsNameFileAndLineAndFailTheRun) {
  ScratchDir dir("compile_reports");
  writeSjis(dir.file("bad.S"), ":TOP\n:top\n@BOGUS\n");
  RunResult r = run({tool(), "compile", dir.file("bad.S")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(dir.file("bad.S") + "(2):(COMPILE) 重複定義TOP"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(dir.file("bad.S") + "(3):(COMPILE) Syntax: BOGUS"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.file("bad.CMP")));  // a faulty script still gives an image
}

TEST(CompileTool, SourceInTheWrongEncodingIsReported) {
  ScratchDir dir("compile_encoding");
  writeText(dir.file("u.S"), "@CLS\nこんにちは\n");  // UTF-8, compiled as Shift-JIS
  RunResult r = run({tool(), "compile", dir.file("u.S")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("u.S(2):(COMPILE) not Shift-JIS text: it looks like UTF-8"),
            std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir.file("u.CMP")));

  writeText(dir.file("j.S"), velt::kit::toCp932("こんにちは"));  // Shift-JIS, compiled as UTF-8
  r = run({tool(), "compile", "--utf8", dir.file("j.S")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("j.S(1):(COMPILE) not valid UTF-8"), std::string::npos) << r.out;
}

// Mode 1 rebuilds only when the image is older than the source; the image time is moved 10 seconds
// to either side of the source time. Mode 2 rebuilds even a newer image.
TEST(CompileTool, ModeOneSkipsUpToDateImages) {
  ScratchDir dir("compile_mode");
  writeSjis(dir.file("m.S"), "@CLS\n");
  writeText(dir.file("m.CMP"), "stale");
  auto now = fs::last_write_time(dir.file("m.S"));
  fs::last_write_time(dir.file("m.CMP"), now + std::chrono::seconds(10));
  EXPECT_EQ(run({tool(), "compile", "--mode", "1", dir.file("m.S")}).status, 0);
  EXPECT_EQ(readText(dir.file("m.CMP")), "stale");
  fs::last_write_time(dir.file("m.CMP"), now - std::chrono::seconds(10));
  EXPECT_EQ(run({tool(), "compile", "--mode", "1", dir.file("m.S")}).status, 0);
  EXPECT_NE(readText(dir.file("m.CMP")), "stale");
  writeText(dir.file("m.CMP"), "stale");
  fs::last_write_time(dir.file("m.CMP"), now + std::chrono::seconds(10));
  EXPECT_EQ(run({tool(), "compile", "--mode", "2", dir.file("m.S")}).status, 0);
  EXPECT_NE(readText(dir.file("m.CMP")), "stale");
}

// Usage faults (no input, mode 3, a missing source) exit with 2. An unreadable image given to
// disasm exits with 1.
TEST(CompileTool, BadArgumentsAndBadImages) {
  ScratchDir dir("compile_args");
  EXPECT_EQ(run({tool(), "compile"}).status, 2);
  EXPECT_EQ(run({tool(), "compile", "--mode", "3", "x.S"}).status, 2);
  EXPECT_EQ(run({tool(), "compile", dir.file("missing.S")}).status, 2);
  writeText(dir.file("junk.CMP"), std::string(20, '\x7F'));
  RunResult r = run({tool(), "disasm", dir.file("junk.CMP")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("not a compiled script image"), std::string::npos) << r.out;
}

}  // namespace
