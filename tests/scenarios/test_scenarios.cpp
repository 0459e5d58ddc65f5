// Whole-game runs: fixture games under tests/scenarios/games are built with velt-tool
// build-game, played headless with their input.txt, and checked through the state dumps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace velt::test {
namespace {

// A minimal JSON reader for the dumps: objects, arrays, strings, numbers.
struct Json {
  // A default Json is kNull with every member empty; the reader sets kind first and then fills
  // only the member for that kind: number, text, items or fields.
  enum Kind { kNull, kNumber, kString, kArray, kObject } kind = kNull;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  // A missing key returns a shared static empty Json rather than throwing. This lets chains like
  // dump["vars"]["V1"] be read safely even when "vars" is absent.
  const Json& operator[](const std::string& key) const {
    static const Json none;
    auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
  }
  // Truncates toward zero, so 2.9 reads as 2 and -1.5 as -1.
  int num() const { return static_cast<int>(number); }
  bool has(const std::string& key) const { return fields.count(key) != 0; }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : s_(s) {}
  // Succeeds only if one whole value parses and nothing but whitespace follows it, so "1 2" fails
  // because pos_ stops before the second number.
  bool read(Json& out) {
    bool ok = value(out);
    blanks();
    return ok && pos_ == s_.size();
  }

 private:
  void blanks() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool string(std::string& out) {
    if (s_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (c == '\\' && pos_ < s_.size()) {
        c = s_[pos_++];
        if (c == 'u' && pos_ + 4 <= s_.size()) {
          out += static_cast<char>(std::strtol(s_.substr(pos_, 4).c_str(), nullptr, 16));
          pos_ += 4;
          continue;
        }
        if (c == 'n') c = '\n';
      }
      out += c;
    }
    // The comparison happens before the step, so text that ends without a closing quote returns
    // false.
    return pos_++ < s_.size();
  }
  bool value(Json& out) {
    blanks();
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '"') {
      out.kind = Json::kString;
      return string(out.text);
    }
    if (c == '[' || c == '{') {
      const bool object = c == '{';
      out.kind = object ? Json::kObject : Json::kArray;
      ++pos_;
      blanks();
      // An empty {} or [] is finished at once; the comma expression steps past the closer and
      // yields true.
      if (pos_ < s_.size() && s_[pos_] == (object ? '}' : ']')) return ++pos_, true;
      for (;;) {
        std::string key;
        if (object) {
          blanks();
          if (!string(key)) return false;
          blanks();
          if (pos_ >= s_.size() || s_[pos_++] != ':') return false;
        }
        Json item;
        if (!value(item)) return false;
        // A repeated key overwrites the earlier value in the map.
        if (object)
          out.fields[key] = std::move(item);
        else
          out.items.push_back(std::move(item));
        blanks();
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        // After each item only a comma or the matching closer is accepted, so [1} fails.
        return s_[pos_++] == (object ? '}' : ']');
      }
    }
    // Anything that is not a string or container is read as a number; words such as true or null
    // fail here because strtod consumes nothing.
    char* end = nullptr;
    out.kind = Json::kNumber;
    out.number = std::strtod(s_.c_str() + pos_, &end);
    if (end == s_.c_str() + pos_) return false;
    pos_ = static_cast<size_t>(end - s_.c_str());
    return true;
  }
  // Only a reference is held, so the text must outlive the reader. dump() keeps its local string
  // alive for the whole read.
  const std::string& s_;
  size_t pos_ = 0;
};

// One fixture game: built once per test into a scratch folder, then played.
class Scenario {
 public:
  // The build failure check is non-fatal, so a broken build still lets the test go on and fail
  // later, in play or in the dumps.
  explicit Scenario(const std::string& name) : dir_("scenario_" + name), name_(name) {
    const std::string src = sourceDir() + "/tests/scenarios/games/" + name;
    // The games name missing scripts and pictures on purpose, to see what play does then.
    RunResult built = run({binDir() + "/velt-tool", "build-game", "--keep-going", src, dir_.file("game")});
    EXPECT_EQ(built.status, 0) << built.out;
  }
  // Plays the game with its input.txt for `frames` frames; dumps land in the scratch folder.
  RunResult play(int frames, const std::vector<std::string>& extra = {}) {
    // The input file is read straight from the source tree, while config and dumps go into the
    // scratch folder.
    std::vector<std::string> argv = {binDir() + "/velt",   dir_.file("game"),
                                     "--headless",         "--frames",
                                     std::to_string(frames), "--input",
                                     sourceDir() + "/tests/scenarios/games/" + name_ + "/input.txt",
                                     "--config-dir",       dir_.file("config")};
    // Extra flags go after the fixed ones, e.g. {"--dump-vars", "V0-V9"}.
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The working directory is the scratch folder, which is why dump() reads its files through
    // dir_.file.
    RunResult r = run(argv, dir_.path());
    EXPECT_EQ(r.status, 0) << r.out;
    return r;
  }
  // A parse failure is reported together with the raw text, and the partly filled Json is still
  // returned.
  Json dump(const std::string& file) {
    Json j;
    const std::string text = readText(dir_.file(file));
    EXPECT_TRUE(JsonReader(text).read(j)) << file << ": " << text;
    return j;
  }

 private:
  ScratchDir dir_;
  std::string name_;
};

// A variable missing from the dump reads as 0 through the empty fallback in operator[].
int var(const Json& dump, const std::string& name) { return dump["vars"][name].num(); }

TEST(Scenario, StoryWithMessageChoiceCallAndClickWaits) {
  Scenario s("story");
  // After 28 frames the dumps d0 to d9 are read in order; each captures the state at one point of
  // the story.
  s.play(28, {"--dump-vars", "V0-V9"});
  const Json d0 = s.dump("d0.json");
  EXPECT_EQ(d0["message"].text, "Hello there");
  EXPECT_EQ(d0["speaker"].text, "ALICE");  // names are kept upper-cased
  EXPECT_EQ(d0["gameMode"].num(), 2);  // the menu is open, shown under the text
  ASSERT_EQ(d0["choices"].items.size(), 2u);
  EXPECT_EQ(d0["choices"].items[1].text, "No");
  EXPECT_EQ(var(d0, "V1"), 5);

  const Json d2 = s.dump("d2.json");  // chose "No", called SUB and came back
  EXPECT_EQ(d2["gameMode"].num(), 1);
  EXPECT_EQ(var(d2, "V2"), 2);
  EXPECT_EQ(var(d2, "V3"), 10);
  EXPECT_EQ(d2["callDepth"].num(), 0);
  EXPECT_EQ(d2["choices"].items.size(), 0u);

  const Json d4 = s.dump("d4.json");
  EXPECT_EQ(var(d4, "V4"), 12);
  EXPECT_EQ(d4["message"].text, "Second line");
  EXPECT_EQ(d4["waitMode"].num(), 2);  // click wait keeping the text

  const Json d6 = s.dump("d6.json");
  EXPECT_EQ(d6["message"].text, "Third line");
  EXPECT_EQ(d6["waitMode"].num(), 1);  // page wait after the line

  const Json d9 = s.dump("d9.json");
  EXPECT_EQ(d9["waitMode"].num(), 0);
  EXPECT_EQ(d9["gameMode"].num(), 1);
  EXPECT_EQ(d9["script"]["name"].text, "_START");
}

TEST(Scenario, ControlFlowEdgeCases) {
  Scenario s("flow");
  s.play(22, {"--dump-vars", "V0-V30"});
  const Json f1 = s.dump("f1.json");
  // Each row carries a reason that is printed when its value differs, so a failure names the
  // control-flow case.
  struct Expect {
    const char* var;
    int value;
    const char* why;
  } expects[] = {
      {"V1", 0, "IF skips one record"},        {"V2", 1, "and only one"},
      {"V3", 0, "IF skips a whole block"},     {"V4", 1, "and goes on after it"},
      {"V5", 1, "IF/ELSE runs one block"},     {"V6", 0, "LOOP false at the start"},
      {"V7", 4, "empty LOOP left by GO"},      {"V8", 0, "SWITCH without a true item"},
      {"V9", 1, "goes on after the block"},    {"V11", 3, "CJMP 2 runs the third item"},
      {"V12", 1, "and leaves the block"},      {"V14", 3, "SELECT by variable 3"},
      {"V15", 1, "JMP to a missing script"},   {"V16", 1, "back in the caller's block"},
      {"V17", 1, "GO in nested blocks of a called script"},
      {"V20", 1, "CALL2 runs the sub slot"},   {"V18", 0, "and returns from it"},
      {"V19", 0, "call depth back to 0"},
  };
  // The array order is the order of the checks; V18 to V20 are listed out of numeric order on
  // purpose.
  for (const Expect& e : expects) EXPECT_EQ(var(f1, e.var), e.value) << e.why;
  EXPECT_EQ(f1["waitMode"].num(), 2);
  EXPECT_EQ(f1["blockDepth"].num(), 0);

  const Json f3 = s.dump("f3.json");  // SELECT by a variable holding 0: the menu
  EXPECT_EQ(f3["gameMode"].num(), 2);
  ASSERT_EQ(f3["choices"].items.size(), 2u);  // CANCEL is never shown
  EXPECT_EQ(f3["choices"].items[0].text, "One");

  const Json f5 = s.dump("f5.json");  // cancel, then CHAIN inside a call and RETURN
  EXPECT_EQ(var(f5, "V21"), 9);
  EXPECT_EQ(var(f5, "V22"), 1);
  EXPECT_EQ(var(f5, "V23"), 0);
  EXPECT_EQ(f5["gameMode"].num(), 0);  // the nesting error stopped the script
  EXPECT_EQ(f5["background"].text, "B01");  // and the screen stays
}

TEST(Scenario, StepModeRunsOneRecordPerFrame) {
  Scenario s("stepmode");
  s.play(5, {"--dump-vars", "V1"});
  // V1 is read at frames 2 and 4. The test needs it to be above 0 at frame 2 and to grow by
  // exactly 2 by frame 4, one per frame.
  const int at2 = var(s.dump("s2.json"), "V1");
  const int at4 = var(s.dump("s4.json"), "V1");
  EXPECT_GT(at2, 0);
  EXPECT_EQ(at4 - at2, 2);
}

TEST(Scenario, BackgroundAtSpeedZeroDoesNotEndTheFrame) {
  Scenario s("bgspeed");
  s.play(1, {"--dump-vars", "V1-V2"});
  const Json b0 = s.dump("b0.json");
  EXPECT_EQ(var(b0, "V1"), 1);
  EXPECT_EQ(var(b0, "V2"), 0);
}

TEST(Scenario, LongRunOfQuickRecordsKeepsFramesComing) {
  Scenario s("longloop");
  // Eighty-one frames give dumps through l80. D1 must be partway between 0 and 200000 at frame 2
  // and reach 200000 by frame 80.
  s.play(81, {"--dump-vars", "D1,V1"});
  const Json early = s.dump("l2.json");
  EXPECT_EQ(early["frameCount"].num(), 2);
  EXPECT_GT(var(early, "D1"), 0);
  EXPECT_LT(var(early, "D1"), 200000);
  EXPECT_EQ(var(early, "V1"), 0);
  const Json late = s.dump("l80.json");
  EXPECT_EQ(var(late, "D1"), 200000);
  EXPECT_EQ(var(late, "V1"), 1);
}

TEST(Scenario, BuildGameReportsScriptErrorsWithFileAndLine) {
  ScratchDir dir("build_game_errors");
  std::filesystem::create_directories(dir.file("src/scripts"));
  writeText(dir.file("src/scripts/_start.s"), "!V1=1\n}\n");
  RunResult r = run({binDir() + "/velt-tool", "build-game", dir.file("src"), dir.file("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("_start.s:2:1: error: \"}\" without an open block"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/vt_scr.vlt")));
}

}  // namespace
}  // namespace velt::test
