// Compiled bytes across lines: page waits, choice blocks, IF tails, labels, blocks,
// definitions and rule files.
#include <gtest/gtest.h>

#include <utility>

#include "test_compiler_fixture.h"

using namespace velt::script;
using namespace velt::compiler;
using namespace velt::script::testing;

namespace {

using Lines = std::vector<std::pair<int, std::string>>;  // (line, payload hex)

// Pairs each record's source line with its payload hex and drops the byte offsets, so expectations
// do not depend on record sizes.
Lines lines(const Compiled& c) {
  Lines out;
  for (const Record& r : c.records) out.emplace_back(r.line, hex(r.payload));
  return out;
}

CompileOptions waitMode(int m) {
  CompileOptions o;
  o.textWaitMode = m;
  return o;
}

TEST(CompilerPageWait, EachTextWaitMode) {
  // Line 3 ends with the no-wait mark; lines 2 and 4 are empty.
  const std::string src = "あ\nい\n\nう\\\n\n";
  const Lines expected[3] = {
      {{0, "01 00 00"}, {1, "04"}, {1, "01 01 00"}, {2, "04"}, {2, "03"}, {3, "01 02 00"},
       {4, "03"}, {5, "1F"}},
      {{0, "01 00 00"}, {1, "00"}, {1, "01 01 00"}, {2, "00"}, {2, "03"}, {3, "01 02 00"},
       {4, "03"}, {5, "1F"}},
      {{0, "01 00 00"}, {1, "00"}, {1, "01 01 00"}, {2, "00"}, {2, "04"}, {3, "01 02 00"},
       {4, "04"}, {5, "1F"}},
  };
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    Compiled c = compileUtf8(src, waitMode(mode));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(lines(c), expected[mode]);
    // The trailing mark is removed from the stored string.
    EXPECT_EQ(c.strings[2], "う");
  }
}

TEST(CompilerPageWait, WideYenMarkAndLineThatStartedAsComment) {
  // "//" makes an empty line, which in mode 2 after a message is a page wait.
  Compiled c = compileUtf8("う￥\n// note\n", waitMode(2));
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(lines(c), (Lines{{0, "01 00 00"}, {1, "04"}, {2, "1F"}}));
  EXPECT_EQ(c.strings[0], "う");
  // A double-byte character whose second byte is 0x5C is not the mark.
  Compiled d = compileUtf8("表");
  EXPECT_EQ(lines(d), (Lines{{0, "01 00 00"}, {1, "04"}, {1, "1F"}}));
}

TEST(CompilerChoices, SelectAfterMessageHasNoPageWait) {
  Compiled c = compileUtf8("あ\n@SELECT\n{\n<はい\n<(V1=1)いいえ\n}\n");
  ASSERT_TRUE(c.ok);
  // The header holds no variable (FF FF) and a count of 2, then little-endian slots 0x1E, 0x2A and
  // 0x36. These point at the two items and at the block close, since records take 3 header bytes
  // plus their payload. The open's 0x3D, which is 61, is 54 + 7, just past the close.
  EXPECT_EQ(lines(c), (Lines{{0, "01 00 00"},
                             {1, "00"},
                             {1, "21 FF FF 02 1E 00 2A 00 36 00"},
                             {2, "08 00 3D 00"},
                             {3, "0A 01 00 00 00 F5 00 00 FF"},
                             {4, "0A 02 00 00 01 F5 EB 01 FF"},
                             {5, "09 00 1E 00"},
                             {6, "1F"}}));
  EXPECT_TRUE(c.reports.empty());
}

TEST(CompilerChoices, ItemAfterMessagePointsPastThePageWait) {
  Compiled c = compileUtf8("@SELECT V7\n{\nあ\n<はい\n}");
  ASSERT_TRUE(c.ok);
  // The item slot 0x1C (28) skips the message at 18 and the 04 page wait at 24. The close's 0x12
  // (18) is just past the open at 11, and the open's 0x2F (47) is just past the close at 40.
  EXPECT_EQ(lines(c), (Lines{{0, "21 07 00 01 1C 00 28 00"},
                             {1, "08 00 2F 00"},
                             {2, "01 00 00"},
                             {3, "04"},
                             {3, "0A 01 00 00 00 F5 00 00 FF"},
                             {4, "09 00 12 00"},
                             {5, "1F"}}));
}

TEST(CompilerChoices, ItemsCountOnlyTabIndentedLinesOfTheDirectBlock) {
  Compiled c = compileUtf8(
      "@SWITCH\n{\n\t<(V1=2)a\n  <b\n\t\t<c\n{\n<deeper\n}\n●d\n<CANCEL\n}");
  ASSERT_TRUE(c.ok);
  const auto& h = c.records[0].payload;
  ASSERT_EQ(h[0], kOpSwitch);
  EXPECT_EQ(h[1], 4);  // a, c, d and CANCEL; not the blank-indented b nor the deeper one
  // Reads slot k as a little-endian 16-bit offset after the opcode and count bytes.
  auto slot = [&](int k) { return h[2 + 2 * k] | h[3 + 2 * k] << 8; };
  // Returns nullptr when an offset does not start a record, which the ASSERT below turns into a
  // failure.
  auto recordAt = [&](int pos) -> const Record* {
    for (const Record& r : c.records)
      if (r.pos == pos) return &r;
    return nullptr;
  };
  const int itemLines[] = {2, 4, 8, 9};
  for (int k = 0; k < 4; ++k) {
    const Record* r = recordAt(slot(k));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->line, itemLines[k]);
    EXPECT_EQ(r->payload[0], kOpChoiceItem);
  }
  EXPECT_EQ(c.strings[static_cast<size_t>(recordAt(slot(3))->payload[1])], "CANCEL");
  const Record* end = recordAt(slot(4));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->line, 10);
  EXPECT_EQ(end->payload[0], kOpBlockClose);
}

TEST(CompilerChoices, HeaderOperands) {
  EXPECT_EQ(hex(compileUtf8("@CJMP\n{\n}").records[0].payload), "34 0E CF 00 10 00");
  EXPECT_EQ(hex(compileUtf8("@cjmp:V3\n{\n}").records[0].payload), "34 03 00 00 10 00");
  Compiled m = compileUtf8("@CLICKMAP map1\n{\n}");
  EXPECT_EQ(hex(m.records[0].payload), "22 00 00 00 10 00");
  // The map name is stored upper-cased in the string table.
  EXPECT_EQ(m.strings[0], "MAP1");
  // A header whose block does not open on the next line gets no items; its end is that line.
  Compiled n = compileUtf8("@SELECT\n<a\n");
  // The count is 0 and the only slot, 9, is the offset just past this 9-byte header, where the
  // next line's record starts.
  EXPECT_EQ(lines(n)[0], (std::pair<int, std::string>{0, "21 FF FF 00 09 00"}));
  EXPECT_EQ(n.records[1].pos, 9);
}

TEST(CompilerIf, TailCommandOrAssignmentBecomesASecondRecord) {
  EXPECT_EQ(lines(compileUtf8("@IF V1=1 @JMP a")),
            (Lines{{0, "1D 00 01 F5 EB 01 FF"}, {0, "1A 00 00 00"}, {1, "1F"}}));
  EXPECT_EQ(lines(compileUtf8("@IF V1=1 !V2=3")),
            (Lines{{0, "1D 00 01 F5 EB 01 FF"}, {0, "06 00 02 F5 EB 03 FF"}, {1, "1F"}}));
  // Lower-case keywords with the * prefix give the same condition record. Here the record after it
  // is the GO record, not the assignment.
  EXPECT_EQ(lines(compileUtf8("*if v1=1 !V2=3 @go x")),
            (Lines{{0, "1D 00 01 F5 EB 01 FF"}, {0, "1C 00 00"}, {1, "1F"}}));
}

TEST(CompilerLabels, DuplicateKeepsFirstAndThe257thIsRefused) {
  Compiled c = compileUtf8(":A\n:B\n:a\n");
  ASSERT_TRUE(c.ok);
  // Labels match without regard to case, so ":a" is reported as a duplicate of A. It compiles to
  // 07 00, the first label's index.
  EXPECT_EQ(c.reports, (std::vector<std::string>{"重複定義A"}));
  EXPECT_EQ(hex(c.records[2].payload), "07 00");
  EXPECT_EQ(c.slot.labelCount, 2);
  // Label A's record spans bytes 0 to 4, so its offset is 5, just past it.
  EXPECT_EQ(c.slot.labelOffsets[0], 5);
  EXPECT_EQ(c.slot.labelNames[1], "B");

  std::string many;
  // Labels L0 to L256 make 257 in all. The last is refused and compiled as 00, while L255 gets
  // index FF, the highest one byte holds.
  for (int i = 0; i <= 256; ++i) many += ":L" + std::to_string(i) + "\n";
  Compiled d = compileUtf8(many);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.reports, (std::vector<std::string>{"ラベル数が256超L256"}));
  EXPECT_EQ(d.slot.labelCount, 256);
  EXPECT_EQ(hex(d.records[256].payload), "00");
  EXPECT_EQ(hex(d.records[255].payload), "07 FF");
}

TEST(CompilerBlocks, NineNestLevelsAndTheTenthIsReported) {
  std::string nine = std::string(9, '{') + std::string(9, '}');
  std::string src;
  for (char ch : nine) src += std::string(1, ch) + "\n";
  Compiled c = compileUtf8(src);
  ASSERT_TRUE(c.ok);
  EXPECT_TRUE(c.reports.empty());
  for (int k = 0; k < 9; ++k) {
    const Record& open = c.records[static_cast<size_t>(k)];
    // Open k pairs with close 17-k. Each payload holds the offset just past its partner; every
    // record here is 7 bytes, 3 of header and 4 of payload.
    const Record& close = c.records[static_cast<size_t>(17 - k)];
    EXPECT_EQ(open.payload[2] | open.payload[3] << 8, close.pos + 7);  // just after close
    EXPECT_EQ(close.payload[2] | close.payload[3] << 8, open.pos + 7);  // just after open
  }

  src.clear();
  for (int k = 0; k < 10; ++k) src += "{\n";
  for (int k = 0; k < 10; ++k) src += "}\n";
  Compiled d = compileUtf8(src);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.reports, (std::vector<std::string>{"ブロックネストが10段を超えた。10",
                                                 "ブロック { } がおかしい。20"}));
  // Both the refused open and its close compile as a bare 00.
  EXPECT_EQ(hex(d.records[9].payload), "00");
  EXPECT_EQ(hex(d.records[19].payload), "00");

  EXPECT_EQ(compileUtf8("}").reports,
            (std::vector<std::string>{"ブロック { } がおかしい。1"}));
  // An unclosed block is reported at the line of its opening brace.
  EXPECT_EQ(compileUtf8("{\nあ").reports,
            (std::vector<std::string>{"ブロック { } がおかしい。1"}));
}

TEST(CompilerBlocks, LoopAndConditionalKinds) {
  Compiled c = compileUtf8("@LOOP V1<3\n{\n!V1=V1+1\n}\n{\n}\n@IF V1=1\n{\n}\n@ELSE\n{\n}");
  ASSERT_TRUE(c.ok);
  const auto& r = c.records;
  // The open holds kind 02 and the offset just past its close, which is r[4].pos. Building it as a
  // single low byte works because the position is below 256.
  EXPECT_EQ(hex(r[1].payload), "08 02 " + hex({static_cast<uint8_t>(r[4].pos), 0}));
  // The offset 0 in the close payload is the LOOP record at offset 0.
  EXPECT_EQ(hex(r[3].payload), "09 02 00 00");  // back to the LOOP record
  // A block with no command in front behaves as the last one at its depth.
  EXPECT_EQ(hex(r[5].payload), "09 02 00 00");
  EXPECT_EQ(r[7].payload[1], kBlockConditional);
  EXPECT_EQ(r[8].payload[1], kBlockConditional);
  EXPECT_EQ(r[8].payload[2], r[7].pos + 7);
  EXPECT_EQ(r[10].payload[1], kBlockConditional);
}

TEST(CompilerDefinitions, GlobalThenLocalFirstOccurrenceOnly) {
  const std::string def = "#ZERO\tzero\n#NAME\tななこ\n#A\t#B\n#B\tC\n#SKIP no tab\n";
  // Only the first #NAME on a line is replaced. #A expands through #B to C. #LOC is applied only
  // on lines after its definition. "#Q y" with a space and the global "#SKIP no tab" define
  // nothing, and "x#ZERO" stays as it is.
  Compiled c = compileUtf8(
      "x#ZERO\nやあ#NAME、#NAME\nx#A\nx#LOC\n#LOC\tloc\n#LOC!\n#Q y\nx#Q\nx#SKIP", {}, def);
  ASSERT_TRUE(c.ok);
  std::vector<std::string> messages;
  for (const Record& r : c.records)
    if (r.payload[0] == kOpMessage) messages.push_back(c.strings[r.payload[1]]);
  EXPECT_EQ(messages, (std::vector<std::string>{"x#ZERO", "やあななこ、#NAME", "xC", "x#LOC",
                                                "loc!", "x#Q", "x#SKIP"}));

  // Local definitions do not outlive their script.
  std::vector<uint8_t> image;
  // Script U's local #L is gone when V compiles, so "x#L" stays unexpanded.
  ASSERT_TRUE(compileSource("U", "#L\tv\nx#L", {}, image));
  EXPECT_EQ(compiler.strings.back(), "xv");
  ASSERT_TRUE(compileSource("V", "x#L", {}, image));
  EXPECT_EQ(compiler.strings.back(), "x#L");
}

TEST(CompilerRules, SectionLinesGoToTheStringTable) {
  Compiled c = compileUtf8("#RULE_SPR\n{\nBODY:a,b\t,1,2 ;; c\n;x\n\n//y\n}\n");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.slot.codeSize, 1);
  EXPECT_EQ(c.slot.sourceLines, 7);
  // Inside the section, lines are upper-cased and stored as strings. The tab is removed, and text
  // from ";;" on is dropped. Lines that start with ";" or "//" and empty lines are skipped. The
  // code is the single end byte, while all 7 lines are counted.
  EXPECT_EQ(c.strings, (std::vector<std::string>{"#RULE_SPR", "{", "BODY:A,B,1,2 ", "}"}));

  Compiled d = compileUtf8("#RULE\n@BG x\n#RULE_DIC\nA\n\na");
  ASSERT_TRUE(d.ok);
  // In #RULE_DIC the empty line is kept as "". The @BG line before the section still compiles to a
  // record, with its name upper-cased.
  EXPECT_EQ(d.strings, (std::vector<std::string>{"#RULE", "X", "#RULE_DIC", "A", "", "A"}));
  EXPECT_EQ(lines(d), (Lines{{0, "02 00 00"}, {1, "10 01 01 00"}}));  // no "@end" added
}

TEST(CompilerSpeakers, NameBracketModes) {
  CompileOptions o;
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    o.nameBracketMode = mode;
    Compiled c = compileUtf8("【太郎】やあ", o);
    ASSERT_TRUE(c.ok);
    // Mode 0 keeps a plain message, mode 1 stores only the bracketed name in a speaker record, and
    // mode 2 makes a speaker record but keeps the whole text.
    EXPECT_EQ(c.records[0].payload[0], mode == 0 ? kOpMessage : kOpSpeaker);
    EXPECT_EQ(c.strings[0], mode == 1 ? "太郎" : "【太郎】やあ");
  }
}

TEST(CompilerLimits, OversizedRecordAndCodeArea) {
  std::string expr = "!V1=";
  for (int i = 0; i < 130; ++i) expr += "1+";
  Compiled c = compileUtf8(expr + "1\n@CLS");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.reports, (std::vector<std::string>{"コマンドが長すぎる"}));
  // The overlong assignment becomes a bare 00 and is reported, and the next line still compiles.
  EXPECT_EQ(lines(c), (Lines{{0, "00"}, {1, "54"}, {2, "1F"}}));

  std::string big;
  for (int i = 0; i < 16000; ++i) big += "@CLS\n";
  // Each @CLS is 4 bytes (3 of header, 1 of payload), so 16000 lines need 64000 bytes. This is
  // over the 60000 limit, and the whole compile fails.
  Compiled d = compileUtf8(big);
  EXPECT_FALSE(d.ok);
  ASSERT_EQ(d.reports.size(), 1u);
  EXPECT_NE(d.reports[0].find("60000"), std::string::npos);
}

// Every command compiled with full parameters reads back by its table layout exactly.
TEST(CompilerLayouts, ListingDecodesEveryRecordExactly) {
  std::string src;
  for (int i = 0; i < kCommandTableSize - 1; ++i) {
    std::string kw = kCommandTable[i].keyword;
    if (kw == "CJMP") continue;
    // Keywords whose table text already ends in a blank get no second blank. CJMP is left out here
    // and added below with its block.
    src += "@" + kw + (kw.back() == ' ' ? "" : " ") + "A,1,2,3,4,5,6,7,8,9,10\n";
  }
  src += "@WATCH ON\n@SET_SPR R\n@SELECT\n{\n<a\n}\n@CJMP\n{\n}\n>$1\n:L\n=\n\\\n";
  Compiled c = compileUtf8(src);
  ASSERT_TRUE(c.ok);
  std::string listing = disassembleImage(c.slot);
  EXPECT_EQ(listing.find("<"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(" ?"), std::string::npos) << listing;
  EXPECT_NE(listing.find("26 CHAIN  1, \"A,1,2,3,4,5,6,7,8,9,10\""), std::string::npos);
  // The listing must show CHAIN with its full text operand and a SELECT header with no variable
  // and one item.
  EXPECT_NE(listing.find("33 SELECT  none, 1 items: -> "), std::string::npos);
}

}  // namespace
