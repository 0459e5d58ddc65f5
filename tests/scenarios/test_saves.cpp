// Saving and loading whole games headless: round trips at many points of a story, the files
// a save leaves, hostile slots, a read-only save folder, and a player killed while it saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;

const char* kConfig =
    "title = saves\n"
    "size_code = 0\n"
    "thumbnail_size = 40, 30\n"
    "save_pages = 20, 12, 11\n";

// A story that calls into a block and a choice menu, with a transition on the way.
const char* kStart =
    "// Saving and loading at many points.\n"
    "!S1=1\n"
    "@BG S246,0\n"
    "!V1=1\n"
    ">Alice\n"
    "First page\n"
    "@CALL DEEP\n"
    "Back home\n"
    ":HOLD\n"
    "@GAME\n"
    "@GO HOLD\n";
const char* kDeep =
    "!V2=S800\n"
    "@IF V0=0\n"
    "{\n"
    "@BG S468,1\n"
    "Inside a block\n"
    "@SELECT\n"
    "{\n"
    "<Yes\n"
    "!V3=1\n"
    "<No\n"
    "!V3=2\n"
    "}\n"
    "}\n"
    "!V4=1\n"
    "@RETURN\n";

// Centre of the yes button of a box on a 640 x 480 screen without box pictures.
const char* kYes = "move 240 288";

class SaveGame {
 public:
  SaveGame(const std::string& name, const std::map<std::string, std::string>& extra = {}) : dir_("saves_" + name) {
    std::map<std::string, std::string> files = {
        {"config.txt", kConfig}, {"scripts/_start.s", kStart}, {"scripts/deep.s", kDeep}};
    for (const auto& [k, v] : extra) files[k] = v;
    for (const auto& [path, text] : files) {
      fs::create_directories(fs::path(dir_.file("src/" + path)).parent_path());
      writeText(dir_.file("src/" + path), text);
    }
    RunResult built = run({binDir() + "/velt-tool", "build-game", dir_.file("src"), dir_.file("game")});
    EXPECT_EQ(built.status, 0) << built.out;
    fs::create_directories(dir_.file("game/save"));
  }
  RunResult play(int frames, const std::string& input) {
    writeText(dir_.file("input.txt"), input);
    return run({binDir() + "/velt", dir_.file("game"), "--headless", "--frames", std::to_string(frames), "--input",
                dir_.file("input.txt"), "--config-dir", dir_.file("config"), "--dump-vars", "V0-V9"},
               dir_.path());
  }
  std::string dump(const std::string& file) { return readText(dir_.file(file)); }
  std::string saveFile(int n) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "game/save/save%02d.sav", n);
    return dir_.file(buf);
  }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  ScratchDir dir_;
};

// Drops `"key": value, ` (a number, a [...] or a {...} without nesting) for every key of `keys`, and
// the S800..S859 entries of "vars" (the interpreter's mirrors a save writes).
std::string without(std::string d, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    const std::string at = "\"" + k + "\": ";
    size_t p = d.find(at);
    if (p == std::string::npos) continue;
    size_t e = p + at.size();
    if (d[e] == '{') e = d.find('}', e) + 1;
    else if (d[e] == '[') e = d.find(']', e) + 1;
    else
      while (e < d.size() && d[e] != ',' && d[e] != '}') ++e;
    if (e < d.size() && d[e] == ',') e += 2;
    d.erase(p, e - p);
  }
  for (size_t p = d.find("\"S8"); p != std::string::npos; p = d.find("\"S8", p)) {
    if (p + 5 < d.size() && d[p + 3] >= '0' && d[p + 3] <= '5' && d[p + 5] == '"') {
      size_t e = d.find_first_of(",}", p);
      size_t from = p;
      if (d[e] == ',') e += 2;
      else if (from >= 2 && d[from - 2] == ',') from -= 2;
      d.erase(from, e - from);
    } else {
      ++p;
    }
  }
  return d;
}

// The play state: without the frame counters, the slot list and the window menu (whose
// items a load enables again, as closing its confirmation does).
std::string comparable(const std::string& d) { return without(d, {"frameCount", "lagFrames", "slots", "menu"}); }

// The text of a number or string field (first occurrence).
std::string field(const std::string& dump, const std::string& key) {
  const std::string at = "\"" + key + "\": ";
  const size_t p = dump.find(at);
  if (p == std::string::npos) return "";
  const size_t v = p + at.size();
  size_t e = v;
  if (dump[v] == '"') e = dump.find('"', v + 1) + 1;
  else
    while (e < dump.size() && dump[e] != ',' && dump[e] != '}') ++e;
  return dump.substr(v, e - v);
}

std::vector<uint8_t> bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Saves, EachLoadGivesTheStateSavedAtThatPoint) {
  SaveGame g("roundtrip");
  // Saves at the first page, during the transition, in the choice menu (inside a call and a
  // block); then each is loaded later and dumped. A click finishes the typing of a page.
  std::string input =
      "1 click\n3 dump a1.json\n4 save 1\n"
      "6 click\n"
      "7 dump a2.json\n8 save 2\n"
      "20 click\n22 click\n24 click\n"
      "40 dump a3.json\n41 save 3\n"
      "42 choose 2\n"
      "50 click\n";
  input += "60 load 3\n60 " + std::string(kYes) + "\n60 click\n80 dump b3.json\n";
  input += "90 load 2\n90 " + std::string(kYes) + "\n90 click\n92 dump b2.json\n";
  input += "110 load 1\n110 " + std::string(kYes) + "\n110 click\n122 dump b1.json\n";
  RunResult r = g.play(130, input);
  ASSERT_EQ(r.status, 0) << r.out;
  // Save 1 waits at a page: its load shows the page again, through the load's fade, and
  // waits where it waited. Save 2 is in a transition after the page was turned: its load is
  // in the same transition at once, with the last message shown again in the window. Save 3
  // is in the choice menu, inside a call and two blocks, while its page still typed: its load
  // opens the same menu at the same depth once the menu has faded in, the page shown whole.
  for (int i = 1; i <= 3; ++i) {
    const std::string a = g.dump("a" + std::to_string(i) + ".json"), b = g.dump("b" + std::to_string(i) + ".json");
    ASSERT_FALSE(a.empty());
    if (i == 1)
      EXPECT_EQ(comparable(a), comparable(b)) << "save 1\n" << r.out;
    else if (i == 2)
      EXPECT_EQ(without(comparable(a), {"page"}), without(comparable(b), {"page"})) << "save 2\n" << r.out;
    else
      // S19 tells whether a click cut the last transition short: the load's own fade resets it.
      EXPECT_EQ(without(comparable(a), {"typingState", "S19"}), without(comparable(b), {"typingState", "S19"}))
          << "save 3\n" << r.out;
  }
  const std::string a3 = g.dump("a3.json");
  EXPECT_EQ(field(a3, "gameMode"), "2") << "the third save was made in the menu";
  EXPECT_EQ(field(a3, "callDepth"), "1");
  EXPECT_EQ(field(a3, "blockDepth"), "2");
}

TEST(Saves, FilesOnDiskAndQuickSaveRotation) {
  SaveGame g("files");
  std::string input = "2 save 100\n2 save 9\n";
  for (int i = 0; i < 11; ++i) input += std::to_string(3 + i * 3) + " quicksave\n";
  input += "50 dump d.json\n";
  RunResult r = g.play(52, input);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(g.file("game/save/save100.sav")));
  EXPECT_TRUE(fs::exists(g.file("game/save/save09.sav")));
  EXPECT_EQ(fs::file_size(g.file("game/save/save00.sav")), 78629u);
  EXPECT_EQ(fs::file_size(g.file("game/save/save09.sav")), 40u * 30 * 4 + 100018);
  // Quick saves fill slots 101..110 newest first; the eleventh drops the oldest.
  for (int n = 101; n <= 110; ++n) EXPECT_TRUE(fs::exists(g.saveFile(n))) << n;
  const std::string d = g.dump("d.json");
  EXPECT_NE(d.find("\"confirm\": {\"kind\": 6"), std::string::npos) << "the saved notice shows";
  EXPECT_NE(d.find("\"slots\": {"), std::string::npos);
}

TEST(Saves, HostileSlotsAreRefusedAndTheGameGoesOn) {
  SaveGame g("hostile");
  RunResult r = g.play(5, "2 save 1\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<uint8_t> good = bytes(g.saveFile(1));
  ASSERT_EQ(good.size(), 40u * 30 * 4 + 100018);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  std::vector<uint8_t> big = good;
  big.push_back(0);
  cases.push_back({"oversized", big});
  std::mt19937 rng(3);
  std::vector<uint8_t> noise(good.size());
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  cases.push_back({"random bytes", noise});
  std::vector<uint8_t> deep = good;
  const size_t s800 = good.size() - 67250 + 63250 + 800 * 4;
  deep[s800] = 99;
  cases.push_back({"S800 = 99", deep});
  std::vector<uint8_t> open = good;
  std::fill(open.begin() + 2, open.begin() + 32768, 'A');
  cases.push_back({"header text without end", open});
  std::vector<uint8_t> missing = good;
  // The script name "_START" becomes one the game does not have.
  for (size_t i = 2; i + 6 < 200; ++i)
    if (std::equal(missing.begin() + static_cast<long>(i), missing.begin() + static_cast<long>(i) + 6, "_START"))
      missing[i + 1] = 'Q';
  cases.push_back({"a script the game lacks", missing});

  for (const Case& c : cases) {
    std::ofstream(g.saveFile(2), std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()),
                                                          static_cast<std::streamsize>(c.file.size()));
    RunResult p = g.play(12, "2 load 2\n2 " + std::string(kYes) + "\n2 click\n3 dump r.json\n5 click\n6 dump after.json\n");
    EXPECT_EQ(p.status, 0) << c.name << "\n" << p.out;
    const std::string d = g.dump("r.json");
    EXPECT_NE(d.find("\"confirm\": {\"kind\": 10"), std::string::npos) << c.name << ": a notice\n" << d;
    EXPECT_EQ(field(g.dump("after.json"), "gameMode"), field(g.dump("r.json"), "gameMode")) << c.name;
    EXPECT_EQ(bytes(g.saveFile(2)), c.file) << c.name << ": the file is left as it is";
  }
}

// Name entry: what the player types becomes the name in the story text and in the registry;
// an empty entry and a cancelled one give the default, a single-byte character is refused
// and the field is typed again, the right button closes the box leaving the name alone.
TEST(Saves, NameEntryTakesDoubleByteNamesOnly) {
  const std::string config = std::string(kConfig) + "default_name1 = \xe3\x82\x86\xe3\x81\x86\n";  // ゆう
  const std::string script =
      "!S1=1\n"
      "@SETNAME ,0\n"
      "$0-\n"
      "@GAME\n";
  // The OK button of the box (640 x 480, plain parts): the no button's place.
  const std::string ok = "move 400 288";
  struct Case {
    const char* name;
    std::string input;
    std::string shown;  // UTF-8; "" when the box is still open
    int s6;
  };
  const std::vector<Case> cases = {
      {"typed", "10 type \xe3\x82\x86\xe3\x81\x8d\n11 key ENTER\n", "\xe3\x82\x86\xe3\x81\x8d-", 1},  // ゆき
      {"empty", "11 key ENTER\n", "\xe3\x82\x86\xe3\x81\x86-", 0},
      {"cancelled", "10 type \xe3\x81\x82\n11 key ESC\n", "\xe3\x82\x86\xe3\x81\x86-", 0},
      {"single-byte refused", "10 type ab\n11 key ENTER\n", "", 0},
      {"typed again", "10 type a\n11 key ENTER\n12 type \xe3\x81\x82\n13 " + ok + "\n14 click\n", "\xe3\x81\x82-", 1},
      {"too long", "10 type \xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x84\n11 key ENTER\n",
       "\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82\xe3\x81\x82-", 1},
      {"right button", "10 type \xe3\x81\x82\n11 click right\n", "\xe3\x82\x86\xe3\x81\x86-", 0},
  };
  for (const Case& c : cases) {
    SaveGame g(std::string("name_") + std::to_string(&c - cases.data()),
               {{"config.txt", config}, {"scripts/_start.s", script}});
    RunResult r = g.play(60, "8 dump open.json\n" + c.input + "50 dump d.json\n");
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out;
    EXPECT_NE(g.dump("open.json").find("\"confirm\": {\"kind\": 1,"), std::string::npos) << c.name;
    const std::string d = g.dump("d.json");
    if (c.shown.empty()) {
      EXPECT_NE(d.find("\"confirm\": {\"kind\": 1,"), std::string::npos) << c.name << ": the box stays\n" << d;
      continue;
    }
    EXPECT_NE(d.find("\"confirm\": {\"kind\": 0,"), std::string::npos) << c.name << "\n" << d;
    EXPECT_NE(d.find(c.shown), std::string::npos) << c.name << "\n" << d;
    EXPECT_EQ(field(d, "S6"), c.s6 ? "1" : "") << c.name;
    const std::string registry = readText(g.file("config/registry.ini"));
    if (std::string(c.name) != "right button") {
      EXPECT_NE(registry.find("NAME1=" + c.shown.substr(0, c.shown.size() - 1) + "\n"), std::string::npos)
          << c.name << "\n" << registry;
    }
  }
}

// A slot that cannot be written (here a folder stands in its place, as a full disk or a
// read-only file would refuse it) gives the "not saved" notice and the other files stay.
TEST(Saves, AFailedWriteSaysNotSavedAndLosesNothing) {
  SaveGame g("unwritable");
  ASSERT_EQ(g.play(4, "2 save 1\n").status, 0);
  const std::vector<uint8_t> before = bytes(g.saveFile(1));
  fs::create_directories(g.saveFile(3));
  RunResult r = g.play(8, "2 save 3\n3 dump d.json\n");
  const std::string d = g.dump("d.json");
  EXPECT_NE(d.find("\"confirm\": {\"kind\": 10"), std::string::npos) << d << r.out;
  EXPECT_EQ(bytes(g.saveFile(1)), before);
  EXPECT_EQ(fs::file_size(g.file("game/save/save00.sav")), 78629u);
  EXPECT_TRUE(fs::is_directory(g.saveFile(3)));
}

// The player saves over the same slots in a loop and is killed at random moments; every slot
// file is then an old or a new version, whole and loadable.
TEST(Saves, KilledWhileSavingLeavesEveryFileWhole) {
  SaveGame g("crash");
  ASSERT_EQ(g.play(4, "2 save 1\n2 save 2\n").status, 0);
  const size_t size = 40u * 30 * 4 + 100018;
  std::string input;
  for (int f = 3; f < 400; ++f) input += std::to_string(f) + " quicksave\n";
  writeText(g.file("loop.txt"), input);
  std::mt19937 rng(11);
  for (int round = 0; round < 10; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string velt = binDir() + "/velt";
      const std::string game = g.file("game"), in = g.file("loop.txt"), cfg = g.file("config");
      if (::chdir(g.file("").c_str()) != 0) _exit(126);
      ::execl(velt.c_str(), velt.c_str(), game.c_str(), "--headless", "--frames", "400", "--input", in.c_str(),
              "--config-dir", cfg.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ::usleep(static_cast<useconds_t>(200000 + rng() % 500000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (const auto& e : fs::directory_iterator(g.file("game/save"))) {
      const std::string name = e.path().filename().string();
      if (name.rfind("save", 0) != 0 || e.path().extension() != ".sav") continue;
      if (name == "save00.sav")
        EXPECT_EQ(fs::file_size(e.path()), 78629u) << "round " << round;
      else
        EXPECT_EQ(fs::file_size(e.path()), size) << name << " round " << round;
    }
  }
  // And the slots still load.
  for (int n : {1, 101}) {
    RunResult r = g.play(8, "2 load " + std::to_string(n) + "\n2 " + std::string(kYes) + "\n2 click\n3 dump d.json\n");
    EXPECT_EQ(field(g.dump("d.json"), "kind"), "0") << "slot " << n << " loads\n" << g.dump("d.json") << r.out;
  }
}

}  // namespace
}  // namespace velt::test
