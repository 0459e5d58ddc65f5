// The demo game, built from demo/ and played headless from its first line to its last.
#include <gtest/gtest.h>


#include "kit/kit.h"
#include "support/test_support.h"

using namespace velt::test;

namespace {

std::string field(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return "";
  size_t start = at + key.size() + 4;
  if (json[start] == '"') return json.substr(start + 1, json.find('"', start + 1) - start - 1);
  return json.substr(start, json.find_first_of(",}", start) - start);
}

}  // namespace

TEST(Demo, PlaysToTheEnd) {
  ScratchDir dir("demo");
  RunResult r = run({binDir() + "/velt-tool", "build-game", sourceDir() + "/demo", dir.file("game")});
  ASSERT_EQ(r.status, 0) << r.out;
  std::string d = dir.path() + "/";
  writeText(dir.file("input.txt"),
            "20 dump " + d + "a.json\n"
            "30 click\n"
            "70 click\n"
            "100 dump " + d + "b.json\n"
            "110 choose 1\n"
            "150 dump " + d + "c.json\n"
            "150 shot " + d + "c.png\n"
            "160 click\n"
            "200 move 200 300\n"  // the left door of the map
            "205 click\n"
            "230 click\n"
            "260 click\n"
            "280 click\n"
            "300 dump " + d + "d.json\n"
            "310 click\n"
            "340 dump " + d + "e.json\n");
  r = run({binDir() + "/velt", dir.file("game"), "--headless", "--frames", "350", "--input", dir.file("input.txt"),
           "--config-dir", dir.file("cfg"), "--dump-vars", "V1-V2"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("report"), std::string::npos) << r.out;

  std::string a = readText(d + "a.json");
  EXPECT_EQ(field(a, "message"), "ようこそ、velt のデモへ。");
  EXPECT_EQ(field(a, "speaker"), "アオイ");
  EXPECT_EQ(field(a, "background"), "BG01");

  std::string b = readText(d + "b.json");
  EXPECT_EQ(field(b, "message"), "どこへ行きましょう？");
  EXPECT_NE(b.find("\"choices\": [\"夕焼けを見に行く\", \"ここに残る\"]"), std::string::npos) << b;

  std::string c = readText(d + "c.json");
  EXPECT_EQ(field(c, "background"), "BG02");
  EXPECT_NE(c.find("\"sprites\": [\"CHAR_A\", \"CHAR_B\""), std::string::npos) << c;
  EXPECT_EQ(field(c, "V1"), "1");
  // The sunset picture is on screen: its top row is orange.
  int shot = velt::kit::loadPng(d + "c.png");
  ASSERT_GE(shot, 0);
  uint32_t top = velt::kit::surface(shot)->pixels[400];
  EXPECT_GT((top >> 16) & 0xFF, 200u);
  EXPECT_LT(top & 0xFF, 120u);

  std::string e = readText(d + "d.json");
  EXPECT_EQ(field(e, "message"), "おしまい。");
  EXPECT_EQ(field(e, "V2"), "1");  // the ending was called once and returned
  EXPECT_EQ(field(readText(d + "e.json"), "name"), "_START");
}

// Every branch of the demo's choices, played by the mouse alone: the pointer stays where an
// item of the menu and a door of the map lie, and the player keeps clicking.
TEST(Demo, EachBranchByMouseClicks) {
  ScratchDir dir("demo_branches");
  RunResult r = run({binDir() + "/velt-tool", "build-game", sourceDir() + "/demo", dir.file("game")});
  ASSERT_EQ(r.status, 0) << r.out;
  struct Branch {
    const char* name;
    int x, y;
    bool rightToo;  // a right click after each left one: CANCEL of the menu
    const char* v1;
    const char* v3;
    const char* farewell;
  } branches[] = {
      {"sunset, left door", 200, 210, false, "1", "1", "海へ続く扉を選んだね。"},
      {"stay, right door", 600, 270, false, "2", "2", "森へ続く扉を選んだね。"},
      {"cancel, left door", 200, 400, true, "3", "1", "海へ続く扉を選んだね。"},
  };
  for (const Branch& b : branches) {
    const std::string d = dir.path() + "/";
    std::string input = "1 move " + std::to_string(b.x) + " " + std::to_string(b.y) + "\n";
    bool sawMenu = false, sawMap = false;
    for (int f = 20; f <= 600; f += 10) {
      input += std::to_string(f) + " click\n";
      input += std::to_string(f + 3) + " dump " + d + "f" + std::to_string(f) + ".json\n";
      if (b.rightToo) input += std::to_string(f + 5) + " click right\n";
    }
    input += "610 dump " + d + "end.json\n";
    writeText(dir.file("input.txt"), input);
    r = run({binDir() + "/velt", dir.file("game"), "--headless", "--frames", "615", "--input", dir.file("input.txt"),
             "--config-dir", dir.file("cfg"), "--dump-vars", "V1-V3"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("report"), std::string::npos) << r.out;
    for (int f = 20; f <= 600; f += 10) {
      const std::string j = readText(d + "f" + std::to_string(f) + ".json");
      if (field(j, "gameMode") == "2" && j.find("\"choiceItems\": [{\"text\": \"夕焼けを見に行く\", \"x1\": 150, \"y1\": 190") != std::string::npos)
        sawMenu = true;
      if (field(j, "gameMode") == "3" && j.find("\"x1\": 470, \"y1\": 150, \"x2\": 650, \"y2\": 450") != std::string::npos)
        sawMap = true;
    }
    EXPECT_TRUE(sawMenu) << b.name;
    EXPECT_TRUE(sawMap) << b.name;
    const std::string e = readText(d + "end.json");
    EXPECT_EQ(field(e, "V1"), b.v1) << b.name;
    EXPECT_EQ(field(e, "V3"), b.v3) << b.name;
    EXPECT_EQ(field(e, "V2"), "1") << b.name;  // the ending ran once
    EXPECT_EQ(field(e, "message"), "おしまい。") << b.name;
    EXPECT_EQ(field(e, "gameMode"), "1") << b.name;
  }
}
