// Expansion of character and background rule files into definition lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/rules.h"
#include "script/slot.h"

using namespace velt::engine;
using velt::script::ScriptSlot;
using Lines = std::vector<std::string>;

namespace {

// A compiled rule file: string 0 is not a rule line.
ScriptSlot ruleFile(const Lines& lines) {
  ScriptSlot s;
  s.strings.push_back("#RULE_SPR2 is never read");
  s.strings.insert(s.strings.end(), lines.begin(), lines.end());
  return s;
}

const Lines& expand(int mode, const Lines& lines) {
  expandRules(mode, ruleFile(lines));
  return mode == 0 ? rules.charDefs : rules.bgDefs;
}

}  // namespace

TEST(Rules, BodiesTimesFacesInBodyMajorOrder) {
  resetRules();
  const Lines out = expand(0, {
      "PREFIX:AY,CHR/",
      "{",
      "BODY:A,ay_a,10,0",
      "BODY:B,ay_b",
      "FACE:1,f1",
      "FACE:2,f2,-3,4",
      "FACE:3,f3",
      "}",
  });
  const Lines want = {
      "#AYA1", "CHR/AY_A,10,0", "CHR/F1",
      "#AYA2", "CHR/AY_A,10,0", "CHR/F2,-3,4",
      "#AYA3", "CHR/AY_A,10,0", "CHR/F3",
      "#AYB1", "CHR/AY_B", "CHR/F1",
      "#AYB2", "CHR/AY_B", "CHR/F2,-3,4",
      "#AYB3", "CHR/AY_B", "CHR/F3",
  };
  EXPECT_EQ(out, want);
  EXPECT_EQ(rules.namePrefixes, Lines{"AY"});
  ASSERT_EQ(rules.prefixBodies.size(), 1u);
  EXPECT_EQ(rules.prefixBodies[0], (Lines{"A", "B"}));
  EXPECT_EQ(findDefinition(out, "#ayb2"), 12);
  EXPECT_EQ(findDefinition(out, "#AYB"), -1);
}

TEST(Rules, PartsWithAndWithoutFaces) {
  resetRules();
  const Lines out = expand(0, {
      "PREFIX:K,P/",
      "{",
      "BODY:A,a",
      "FACE:1,f",
      "PARTS:X,px",
      "PARTS:N,",     // no image: no image line under a face
      "PARTS2:Q,q",
      "PARTS2:Z",
      "}",
      "{",
      "BODY:B,b",
      "PARTS:X,px",
      "PARTS:N",      // no image and no face: the path alone
      "}",
  });
  const Lines want = {
      "#KA1XQ", "P/A", "P/F", "P/PX", "P/Q",
      "#KA1XZ", "P/A", "P/F", "P/PX",
      "#KA1NQ", "P/A", "P/F", "P/Q",
      "#KA1NZ", "P/A", "P/F",
      "#KBX", "P/B", "P/PX",
      "#KBN", "P/B", "P/",
  };
  EXPECT_EQ(out, want);
  EXPECT_EQ(rules.prefixBodies[0], (Lines{"A", "B"}));
}

TEST(Rules, PartsWithoutSecondLevel) {
  resetRules();
  const Lines out = expand(1, {"PREFIX:S,", "{", "BODY:A,a", "FACE:1,f", "PARTS:X,x", "PARTS:Y,", "}"});
  EXPECT_EQ(out, (Lines{"#SA1X", "A", "F", "X", "#SA1Y", "A", "F"}));
}

TEST(Rules, LinesOutsideBlocksPassUpperCased) {
  resetRules();
  const Lines out = expand(1, {
      "",
      "   ",
      "; a comment",
      "#bg01",
      "bg/sky",
      "{",
      "BODY:A,a",
      "some text inside a block",
      "  ; comment inside",
      "FACE:1,f // comment anywhere makes the line a comment",
      "FACE:2,f2",
      "}",
      "#end",
      "x: y // comment",
  });
  EXPECT_EQ(out, (Lines{"#BG01", "BG/SKY", "#A2", "A", "F2", "#END"}));
  // A block before any PREFIX line has an empty prefix and records its bodies nowhere.
  EXPECT_TRUE(rules.prefixBodies.empty());
  EXPECT_TRUE(rules.charDefs.empty());
}

TEST(Rules, MalformedNumbersReadAsZero) {
  resetRules();
  const Lines out = expand(0, {"{", "BODY:A,a,X1,-5", "BODY:B,b,7Q,", "FACE:1,f,,", "}"});
  EXPECT_EQ(out, (Lines{"#A1", "A,0,-5", "F", "#B1", "B,7,0", "F"}));
}

TEST(Rules, PrefixesAreSharedByBothFiles) {
  resetRules();
  expand(0, {"PREFIX:AY,C/", "{", "BODY:A,a", "FACE:1,f", "}", "PREFIX:MI,C/", "{", "BODY:X,x",
             "FACE:1,f", "}", "{", "BODY:Y,y", "}"});
  expand(1, {"PREFIX:BG,B/", "{", "BODY:R,r", "PARTS:1,p", "}"});
  EXPECT_EQ(rules.namePrefixes, (Lines{"AY", "MI", "BG"}));
  ASSERT_EQ(rules.prefixBodies.size(), 3u);
  EXPECT_EQ(rules.prefixBodies[0], Lines{"A"});
  // A body with neither faces nor parts defines nothing but is still a body of its prefix.
  EXPECT_EQ(rules.prefixBodies[1], (Lines{"X", "Y"}));
  EXPECT_EQ(rules.prefixBodies[2], Lines{"R"});
  EXPECT_EQ(rules.charDefs.size(), 6u);
  EXPECT_EQ(rules.bgDefs, (Lines{"#BGR1", "B/R", "B/P"}));

  // Expanding the character rules again starts the prefix list afresh.
  expand(0, {"PREFIX:Z,", "{", "}"});
  EXPECT_EQ(rules.namePrefixes, Lines{"Z"});
  EXPECT_TRUE(rules.charDefs.empty());
  EXPECT_EQ(rules.bgDefs.size(), 3u);
}

TEST(Rules, KeywordsMatchAnywhereInTheirOrder) {
  resetRules();
  // "PREFIX:" is tested first, so this line is a prefix although it also holds "BODY:".
  expand(0, {"  PREFIX:P,BODY:", "{", "\tBODY:A,a", "xFACE:1,f", "}"});
  EXPECT_EQ(rules.namePrefixes, Lines{"P"});
  // The path is field 2 ("BODY"); the FACE line's field 1 is "1" though its keyword is "xFACE".
  EXPECT_EQ(rules.charDefs, (Lines{"#PA1", "BODYA", "BODYF"}));
}

TEST(Rules, StartUpFormReadsScriptSlot1) {
  resetRules();
  velt::script::slots.slot[1] = ruleFile({"#rule_bg2", "PREFIX:B,bg/", "{", "BODY:01,sky", "PARTS:N,night", "}"});
  expandRules(1);
  EXPECT_EQ(rules.bgDefs, (Lines{"#RULE_BG2", "#B01N", "BG/SKY", "BG/NIGHT"}));
  velt::script::slots.slot[1] = ScriptSlot{};
}
