// Hostile files against the file layer: planted links, pipes and devices, unreadable or
// huge settings files, foreign lock folders, names that talk to the terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "hostile/hostile_fixture.h"
#include "kit/encoding.h"
#include "kit/kit.h"

using namespace velt;
using namespace velt::test;
namespace fs = std::filesystem;

namespace {

void headlessIn(const std::string& configDir) {
  kit::Options o;
  o.headless = true;
  o.configDir = configDir;
  kit::configure(o);
}

// A link planted where the old writers put their temporary file, and one at the target.
struct Planted {
  std::string outside;  // the file the links point to, outside the folder written to
  explicit Planted(const ScratchDir& dir) : outside(dir.file("outside.txt")) { writeText(outside, "precious"); }
  void at(const std::string& path) const {
    std::error_code ec;
    fs::create_symlink(outside, path + ".tmp", ec);
  }
  bool untouched() const { return readText(outside) == "precious"; }
};

}  // namespace

// Every writer goes through one helper: the data lands whole in the target, never through a
// link planted beside it or in its place, and a failure leaves the old file and says why.
TEST(SafeWrite, NoWriterFollowsAPlantedLink) {
  ScratchDir dir("write");
  Planted planted(dir);
  fs::create_directories(dir.file("out"));
  headlessIn(dir.file("cfg"));

  planted.at(dir.file("out/data.bin"));
  ASSERT_TRUE(kit::writeFile(dir.file("out/data.bin"), "new", 3));
  EXPECT_EQ(readText(dir.file("out/data.bin")), "new");

  kit::Surface s;
  s.width = s.height = 2;
  s.pixels.assign(4, 0xFF102030u);
  planted.at(dir.file("out/shot.png"));
  ASSERT_TRUE(kit::savePng(dir.file("out/shot.png"), s));

  fs::create_directories(dir.file("cfg"));
  planted.at(dir.file("cfg/registry.ini"));
  ASSERT_TRUE(kit::regWriteInt("Software\\G", "S", "CFG_SCR", 1));

  writeText(dir.file("config.txt"), "title = x\n");
  planted.at(dir.file("out/_CONFIG.VLT"));
  EXPECT_EQ(run({binDir() + "/velt-tool", "config", dir.file("config.txt"), "-o", dir.file("out/_CONFIG.VLT")}).status, 0);

  // A link in place of the target itself is replaced, not written through.
  fs::create_symlink(planted.outside, dir.file("out/linked.bin"));
  ASSERT_TRUE(kit::writeFile(dir.file("out/linked.bin"), "mine", 4));
  EXPECT_FALSE(fs::is_symlink(dir.file("out/linked.bin")));
  EXPECT_TRUE(planted.untouched());

  // No temporary file is left behind (only the planted links).
  for (const auto& e : fs::directory_iterator(dir.file("out"))) {
    if (!fs::is_symlink(e.path())) {
      EXPECT_EQ(e.path().filename().string().find(".vt"), std::string::npos) << e.path();
    }
  }

  // A failure says why and keeps the old file.
  std::string why;
  fs::create_directories(dir.file("out/folder"));
  EXPECT_FALSE(kit::writeFile(dir.file("out/folder"), "x", 1, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(fs::is_directory(dir.file("out/folder")));
  EXPECT_FALSE(kit::writeFile(dir.file("missing/data.bin"), "x", 1, &why));
  EXPECT_NE(why.find("missing"), std::string::npos) << why;
}

// unpack writes every entry through the same helper, so a planted link (the old temporary
// name, or the output name itself) changes nothing outside the output folder; and a PNG
// name of 250 bytes, which fits the folder, is written.
TEST(SafeWrite, UnpackStaysInItsFolder) {
  ScratchDir dir("unpack");
  Planted planted(dir);
  const std::string tool = binDir() + "/velt-tool";
  kit::Surface s;
  s.width = s.height = 2;
  s.pixels.assign(4, 0xFF405060u);
  const std::string longName(250, 'L');
  ASSERT_TRUE(kit::savePng(dir.file("BG01.png"), s));
  ASSERT_TRUE(kit::savePng(dir.file(longName + ".png"), s));
  ASSERT_EQ(run({tool, "pack", "--family", "graphics", "-o", dir.file("gra.vlt"), dir.file("BG01.png"),
                 dir.file(longName + ".png")}).status, 0);
  fs::create_directories(dir.file("out"));
  planted.at(dir.file("out/BG01.png"));
  RunResult r = run({tool, "unpack", "-o", dir.file("out"), dir.file("gra.vlt")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(planted.untouched());
  EXPECT_TRUE(fs::is_regular_file(dir.file("out/BG01.png")));
  EXPECT_TRUE(fs::is_regular_file(dir.file("out/" + longName + ".png")));

  fs::remove_all(dir.file("out"));
  fs::create_directories(dir.file("out"));
  fs::create_symlink(planted.outside, dir.file("out/BG01.png"));
  r = run({tool, "unpack", "-o", dir.file("out"), dir.file("gra.vlt")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(planted.untouched());
  EXPECT_FALSE(fs::is_symlink(dir.file("out/BG01.png")));
}

// A FIFO, a device or a folder in place of a data file is refused at once with a reason;
// reads are bounded, and a head read takes only the bytes asked for.
TEST(BoundedRead, OnlyRegularFilesAndNeverMoreThanAsked) {
  ScratchDir dir("read");
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.file("zero"));
  fs::create_directories(dir.file("folder"));
  std::vector<uint8_t> bytes;
  for (const char* name : {"fifo", "zero", "folder"}) {
    std::string why;
    EXPECT_FALSE(kit::readFile(dir.file(name), bytes, &why)) << name;
    EXPECT_FALSE(kit::readFileHead(dir.file(name), bytes, 4096, &why)) << name;
    EXPECT_NE(why.find(std::string(name) == "folder" ? "folder" : "regular"), std::string::npos) << why;
    kit::InFile f;
    EXPECT_FALSE(f.open(dir.file(name)));
  }
  writeText(dir.file("big"), std::string(10000, 'b'));
  ASSERT_TRUE(kit::readFileHead(dir.file("big"), bytes, 4096));
  EXPECT_EQ(bytes.size(), 4096u);
  std::string why;
  EXPECT_FALSE(kit::readFile(dir.file("big"), bytes, &why, 5000));
  EXPECT_NE(why.find("more than"), std::string::npos) << why;
}

// The settings file: parsed once however often it is read; one that exists but cannot be
// read is reported and never overwritten; a write that cannot be made says so.
TEST(SettingsFile, ReadOnceNeverWipedWritesReported) {
  ScratchDir dir("reg");
  fs::create_directories(dir.file("cfg"));
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "[Software\\Game" + std::to_string(i) + "\\S]\nCFG_SCR=2\n";
  writeText(dir.file("cfg/registry.ini"), text);
  headlessIn(dir.file("cfg"));
  const int before = kit::registryLoads();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(kit::regReadInt("Software\\Game7", "S", "CFG_SCR", 0), 2);
  EXPECT_EQ(kit::registryLoads() - before, 1);
  // Our own write does not make it parse the file again; a change by someone else does.
  ASSERT_TRUE(kit::regWriteInt("Software\\Game7", "S", "CFG_SCR", 1));
  EXPECT_EQ(kit::regReadInt("Software\\Game7", "S", "CFG_SCR", 0), 1);
  EXPECT_EQ(kit::registryLoads() - before, 1);
  writeText(dir.file("cfg/registry.ini"), "[Software\\Game7\\S]\nCFG_SCR=0\n");
  EXPECT_EQ(kit::regReadInt("Software\\Game7", "S", "CFG_SCR", 5), 0);

  // Unreadable: a folder or a pipe in its place, or (for users other than root, who reads
  // everything) a file without read permission.
  struct Case {
    const char* what;
    void (*make)(const std::string&);
  };
  const Case cases[] = {
      {"folder", [](const std::string& p) { fs::create_directories(p); }},
      {"pipe", [](const std::string& p) { mkfifo(p.c_str(), 0600); }},
      {"no permission", [](const std::string& p) {
         writeText(p, "[Software\\Other\\S]\nNAME1=keep\n");
         chmod(p.c_str(), 0);
       }},
  };
  for (const Case& c : cases) {
    if (std::string(c.what) == "no permission" && geteuid() == 0) continue;
    const std::string cfg = dir.file(std::string("cfg-") + c.what);
    fs::create_directories(cfg);
    c.make(cfg + "/registry.ini");
    headlessIn(cfg);
    EXPECT_FALSE(kit::registryProblem().empty()) << c.what;
    EXPECT_EQ(kit::regReadInt("K", "S", "V", 5), 5) << c.what;
    std::string why;
    EXPECT_FALSE(kit::regWriteInt("K", "S", "V", 9, &why)) << c.what;
    EXPECT_NE(why.find("registry.ini"), std::string::npos) << why;
    if (std::string(c.what) == "no permission") {
      chmod((cfg + "/registry.ini").c_str(), 0600);
      EXPECT_NE(readText(cfg + "/registry.ini").find("NAME1=keep"), std::string::npos);
    }
  }

  // A settings folder that cannot be made: the write fails with the reason.
  writeText(dir.file("plain"), "x");
  headlessIn(dir.file("plain/cfg"));
  std::string why;
  EXPECT_FALSE(kit::regWriteInt("K", "S", "V", 9, &why));
  EXPECT_NE(why.find("not saved"), std::string::npos) << why;
}

// The lock folder must be the user's own and closed to others; a foreign one is refused
// with the reason instead of stopping the player without a word.
TEST(InstanceLock, ForeignOrSwappedFolderIsRefused) {
  ScratchDir dir("lockdir");
  std::filesystem::create_directories(dir.file("game"));
  std::string why;
  // A link in place of the folder.
  fs::create_directories(dir.file("rt1/elsewhere"));
  fs::create_symlink(dir.file("rt1/elsewhere"), dir.file("rt1/velt"));
  setenv("XDG_RUNTIME_DIR", dir.file("rt1").c_str(), 1);
  EXPECT_FALSE(kit::acquireInstanceLock("T", dir.file("game"), &why));
  EXPECT_NE(why.find("not a folder"), std::string::npos) << why;
  // A folder of another user (we can only make one as root).
  if (geteuid() == 0) {
    fs::create_directories(dir.file("rt2/velt"));
    ASSERT_EQ(chown(dir.file("rt2/velt").c_str(), 4242, 4242), 0);
    setenv("XDG_RUNTIME_DIR", dir.file("rt2").c_str(), 1);
    bool busy = true;
    EXPECT_FALSE(kit::acquireInstanceLock("T", dir.file("game"), &why, &busy));
    EXPECT_FALSE(busy);
    EXPECT_NE(why.find("another user"), std::string::npos) << why;
  }
  // Without a runtime folder the lock lives under the temporary folder, checked the same way.
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", dir.path().c_str(), 1);
  ASSERT_TRUE(kit::acquireInstanceLock("T", dir.file("game"), &why)) << why;
  struct stat st;
  ASSERT_EQ(stat(dir.file("velt-" + std::to_string(getuid())).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  kit::releaseInstanceLock();
  unsetenv("TMPDIR");
}

// Names printed on the terminal cannot carry control characters.
TEST(TerminalText, ControlCharactersAreEscaped) {
  EXPECT_EQ(kit::printable("a\x1b[2Jb\nc\x7f"), "a\\x1b[2Jb\\x0ac\\x7f");
  EXPECT_EQ(kit::printable("\xc2\x9b" "31m"), "\\u009b31m");  // the one-byte CSI of C1
  EXPECT_EQ(kit::printable("名前"), "名前");
  EXPECT_EQ(kit::printable("\xff"), "\\xff");

  ScratchDir dir("names");
  for (const char* cmd : {"list", "unpack"}) {
    std::vector<std::string> argv = {binDir() + "/velt-tool", cmd};
    if (std::string(cmd) == "unpack") argv.insert(argv.end(), {"-o", dir.file("out")});
    argv.push_back(inputFile("escape_names.vlt"));
    RunResult r = run(argv);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << cmd << ": " << kit::printable(r.out);
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << cmd;
    EXPECT_EQ(r.out.find("\nfake"), std::string::npos) << cmd << ": " << r.out;
    EXPECT_NE(r.out.find("\\x1b[2J"), std::string::npos) << cmd << ": " << r.out;
  }
}
