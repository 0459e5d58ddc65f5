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
            "220 click\n"
            "260 dump " + d + "d.json\n"
            "270 click\n"
            "300 dump " + d + "e.json\n");
  r = run({binDir() + "/velt", dir.file("game"), "--headless", "--frames", "310", "--input", dir.file("input.txt"),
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
