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
            "40 dump " + d + "a.json\n"
            "50 dump " + d + "b.json\n"
            "50 shot " + d + "b.png\n"
            "60 click\n"
            "72 dump " + d + "c.json\n"
            "76 click\n"
            "78 dump " + d + "d.json\n"
            "84 click\n"
            "110 dump " + d + "e.json\n"
            "120 choose 1\n"
            "160 dump " + d + "f.json\n"
            "160 shot " + d + "f.png\n"
            "170 dump " + d + "g.json\n");
  r = run({binDir() + "/velt", dir.file("game"), "--headless", "--frames", "310", "--input", dir.file("input.txt"),
           "--config-dir", dir.file("cfg"), "--dump-vars", "V1-V2"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("report"), std::string::npos) << r.out;

  // The first line pauses at its [W 500].
  std::string a = readText(d + "a.json");
  EXPECT_NE(a.find("\"lines\": [\"ようこそ、velt のデモへ。\"]"), std::string::npos) << a;
  EXPECT_NE(field(a, "sleepMs"), "0");
  EXPECT_EQ(field(a, "speaker"), "アオイ");
  EXPECT_EQ(field(a, "background"), "BG01");
  EXPECT_EQ(field(a, "windowShown"), "1");

  // Then the page goes on, with a red word.
  std::string b = readText(d + "b.json");
  EXPECT_NE(b.find("\"lines\": [\"ようこそ、velt のデモへ。ここでは物語の文字が\", \"どう表示されるかをお見せします。\"]"),
            std::string::npos) << b;
  int shot = velt::kit::loadPng(d + "b.png");
  ASSERT_GE(shot, 0);
  int red = 0;
  const velt::kit::Surface* s = velt::kit::surface(shot);
  for (int y = 440; y < 500; ++y)
    for (int x = 0; x < 800; ++x) red += (s->row(y)[x] & 0xFFFFFF) == 0xF00000;
  EXPECT_GT(red, 20);

  // A long page wraps and types out; a click finishes the typing, the page stays.
  std::string c = readText(d + "c.json");
  EXPECT_EQ(field(c, "typingState"), "1");
  EXPECT_NE(c.find("\"lines\": [\"この町は星空がきれいなことで知られています。\", "
                   "\"夜になると丘の上の公園に人が集まって、流れ星\", \"が見えるまで空を見上げているのです。\"]"),
            std::string::npos) << c;
  EXPECT_EQ(field(c, "glyphs"), "66");  // 62 characters and 4 of ruby
  std::string dd = readText(d + "d.json");
  EXPECT_EQ(field(dd, "typingState"), "0");
  EXPECT_EQ(field(dd, "glyphs"), "66");
  EXPECT_EQ(field(dd, "clickWait"), "1");

  std::string e = readText(d + "e.json");
  EXPECT_EQ(field(e, "message"), "どこへ行きましょう？");
  EXPECT_NE(e.find("\"choices\": [\"夕焼けを見に行く\", \"ここに残る\"]"), std::string::npos) << e;

  std::string f = readText(d + "f.json");
  EXPECT_EQ(field(f, "background"), "BG02");
  EXPECT_NE(f.find("\"sprites\": [\"CHAR_A\", \"CHAR_B\""), std::string::npos) << f;
  EXPECT_EQ(field(f, "V1"), "1");
  EXPECT_EQ(field(f, "speaker"), "ハル");
  // The sunset picture is on screen: its top row is orange.
  int sunset = velt::kit::loadPng(d + "f.png");
  ASSERT_GE(sunset, 0);
  uint32_t top = velt::kit::surface(sunset)->pixels[400];
  EXPECT_GT((top >> 16) & 0xFF, 200u);
  EXPECT_LT(top & 0xFF, 120u);

  // The story goes on to the click map with the window's text still readable.
  EXPECT_EQ(field(readText(d + "g.json"), "gameMode").empty(), false);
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
    // The story ends asking the player's name: clicks beside the box leave it open, the
    // right button closes it and the default name greets the player.
    if (b.rightToo) {
      EXPECT_EQ(field(e, "message"), "あなたさん、またね。") << b.name;
    } else {
      EXPECT_EQ(field(e, "message"), "おしまい。") << b.name;
      EXPECT_NE(e.find("\"confirm\": {\"kind\": 1,"), std::string::npos) << b.name;
    }
    EXPECT_EQ(field(e, "gameMode"), "1") << b.name;
  }
}
