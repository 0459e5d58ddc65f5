// Compiled bytes of single source lines: every line kind and every command's payload.
#include <gtest/gtest.h>

#include "script/expression.h"
#include "test_compiler_fixture.h"

using namespace velt::script;
using namespace velt::compiler;
using namespace velt::script::testing;

namespace {

struct LineCase {
  const char* source;   // one line (UTF-8)
  // Bytes are upper-case hex pairs separated by single spaces and are compared exactly with hex(),
  // so a wrong length also fails. Multi-byte numbers are little-endian: "!V1=70000" holds 70000 =
  // 0x00011170 as 70 11 01 00.
  const char* payload;  // hex of line 0's record payload
  // Matched against the compiler's reports in UTF-8. When this is set, exactly one report is
  // allowed; when it is null, none is.
  const char* report;   // expected report, or nullptr for none
};

// Strings are numbered in order of first use, so the first name of a line is 00 00.
const LineCase kLineCases[] = {
    // Line kinds.
    {"こんにちは", "01 00 00", nullptr},
    {"!V1=70000", "06 00 01 F5 ED 70 11 01 00 FF", nullptr},
    {"#X\ty", "02 00 00", nullptr},
    {"#X y", "02 00 00", nullptr},
    {";; note", "02 00 00", nullptr},
    {"/ note", "02 00 00", nullptr},
    {"// note", "03", nullptr},
    {":TOP", "07 00", nullptr},
    {"<はい", "0A 00 00 00 00 F5 00 00 FF", nullptr},
    {"<(V2>=3)いいえ", "0A 00 00 00 02 F8 EB 03 FF", nullptr},
    {"<", "0A FF FF 00 00 F5 00 00 FF", nullptr},
    {"●はい", "0A 00 00 00 00 F5 00 00 FF", nullptr},
    {"=", "05", nullptr},
    {"\\", "04", nullptr},
    {">$2", "0C 02", nullptr},
    {">＄３", "0C 03", nullptr},
    {">$4", "0D 00 00", nullptr},
    {">Taro", "0D 00 00", nullptr},
    {">", "0D FF FF", nullptr},
    {"  \t@CLS", "54", nullptr},
    {"@CLS ;; comment", "54", nullptr},
    // Keyword commands, in table order.
    {"@BG bg01", "10 01 00 00", nullptr},
    {"@BG bg01,128", "10 80 00 00", nullptr},
    {"@BG bg01,200", "10 81 00 00", nullptr},
    {"@BG bg01,12900", "10 FF 00 00", nullptr},
    {"@BG bg01,0", "10 00 00 00", nullptr},
    {"@BGbg01", "0E 00 00", "Syntax: BGBG01"},
    {"@BG ,3", "00", "パラメータ不正"},
    {"*GRA x,3", "10 03 00 00", nullptr},
    {"@BGKEEP x", "11 01 00 00", nullptr},
    {"@SPR a,-,,5", "12 05 03 00 00 01 00 FF FF", nullptr},
    {"@SPRa", "12 01 01 00 00", nullptr},
    {"@CLRS", "13 01", nullptr},
    {"@CLRB 2", "13 02", nullptr},
    {"@CV v001,x", "14 00 00", nullptr},
    {"@SE $10", "15 00 00", nullptr},
    {"@SELOOP se1,3", "16 00 00 03", nullptr},
    {"@SEOFF $10", "17 0A", nullptr},
    {"@XFADE 1", "18", nullptr},
    {"@MUSIC -2", "19 FE FF", nullptr},
    {"@JMP a:b", "1A 00 00 00", nullptr},
    {"@CHAIN a", "1A 01 00 00", nullptr},
    {"@CALL a", "1B 00 00", nullptr},
    {"@GO lbl", "1C 00 00", nullptr},
    {"@IF V1=1", "1D 00 01 F5 EB 01 FF", nullptr},
    {"@ELSE", "1E", nullptr},
    {"@END", "1F", nullptr},
    {"@RETURN", "1F", nullptr},
    {"@STOP", "20", nullptr},
    {"@SHAKE 1,2,3", "23 01 02 00 03 00", nullptr},
    {"@WIN_OPEN 5", "24 05 00", nullptr},
    {"@WIN_CLOSE 5", "25 05 00", nullptr},
    {"@SLEEP 1000", "26 E8 03", nullptr},
    {"@UNTIL CV", "27 01", nullptr},
    {"@UNTIL SE", "27 02", nullptr},
    {"@UNTIL", "27 00", nullptr},
    {"@GAMEINIT", "28", nullptr},
    {"@LOOP", "29 00 00 F5 00 00 FF", nullptr},
    {"@LOOP V1<3", "29 00 01 F9 EB 03 FF", nullptr},
    {"@BRING 1,2,FAST", "2B 00 02 01 02", nullptr},
    {"@BRING 3", "2B 01 01 03", nullptr},
    {"@BRING SLOW,4", "2B 02 01 04", nullptr},
    {"@TITLE 第一章", "2C 00 00", nullptr},
    {"@SAVECTRL 1", "2D 01", nullptr},
    {"@MASK", "2E FF FF", nullptr},
    {"@MAP m", "2F 00 00", nullptr},
    {"@DBG_MODE 1", "30 01", nullptr},
    {"@GAMECLR", "31", nullptr},
    {"@EXITGAME", "32", nullptr},
    {"@LOAD 3", "33 03", nullptr},
    {"@SETNAME 名前,2", "35 00 00 02", nullptr},
    {"@CONFIG", "36", nullptr},
    {"@VIEWER 2", "37 02", nullptr},
    {"@OVR ov,200", "38 81 00 00", nullptr},
    {"@WATCH ON", "39 FF", nullptr},
    {"@WATCH OFF", "39 FE", nullptr},
    {"@WATCH 2,S6", "39 02 0E CF", nullptr},
    {"@OBJ_SET 1,pic,10,-20,3", "3B 01 00 00 0A 00 EC FF 03", nullptr},
    {"@OBJ_DEL -1", "3C FF", nullptr},
    {"@OBJ_DEL 2", "3C 02", nullptr},
    {"@OBJ_IN 1,2,3,4,5", "3D 00 01 02 00 03 00 04 00 05 00", nullptr},
    {"@OBJ_OUT 1", "3D 01 01 00 00 00 00 00 00 00 00", nullptr},
    {"@OBJ_MOV 1,2", "3D 02 01 02 00 00 00 00 00 00 00", nullptr},
    {"@ANIM op", "41 00 00", nullptr},
    {"@MAINTENANCE 3", "42 03", nullptr},
    {"@BREAK", "43", nullptr},
    {"@MAKE_MASK 7", "44 07", nullptr},
    {"@TW_SET 2", "45 02", nullptr},
    {"@WEB https://Example.com/A", "46 00 00", nullptr},
    {"@WEB ", "46 FF FF", nullptr},
    {"@WEB", "0E 00 00", "Syntax: WEB"},
    {"@FACE f1", "47 01 00 00", nullptr},
    {"@FACE f1,300", "47 2C 00 00", nullptr},
    {"@FACE f1,x", "47 01 00 00", nullptr},
    {"@FACE", "47 01 FF FF", nullptr},
    {"@VSYNC", "48", nullptr},
    {"@OBJ V1,B2,3", "49 03 01 00 12 27 3F D7", nullptr},
    {"@OBJ V1", "49 03 01 00 FF FF FF FF", nullptr},
    {"@OBJ 1,2,3,4,5,6,7", "49 06 3D D7 3E D7 3F D7 40 D7 41 D7 42 D7", nullptr},
    {"@OBJ V10000,1,2", "49 03 60 EA 3D D7 3E D7", "変数範囲外 V10000"},
    {"@SPECIAL 1", "4A 01", nullptr},
    {"@SCROLL pic,2", "4B 00 00 02 01", nullptr},
    {"@SCROLL pic,2,3", "4B 00 00 02 03", nullptr},
    {"@ROLLMODE 1,2,0", "4C 01 02 00 00 00 28", nullptr},
    {"@ROLLMODE 1,2,300", "4C 01 02 00 2C 01 2C", nullptr},
    {"@GRA_ENTRY cg01", "4D 00 00", nullptr},
    {"@GAME", "4E", nullptr},
    {"@UPDATE", "4F 00", nullptr},
    {"@UPDATE 200", "4F 81", nullptr},
    {"@IN_SPR 1,2,3", "50 01 02 00 03 00 00 00", nullptr},
    {"@OUT_SPR 1,2,3,4", "51 01 02 00 03 00 04 00", nullptr},
    {"@MOV_SPR 1,2,3,4", "52 01 02 00 03 00 04 00", nullptr},
    {"@CLICK", "53", nullptr},
    {"@POS_SPR 1,-2,3,4", "55 01 FE FF 03 00 04 00", nullptr},
    {"@MFADE 30,pic", "56 1E 00 00 00", nullptr},
    {"@CHAR 1,c,5,6", "57 01 00 00 05 00 06 00", nullptr},
    {"@DEL_CHAR -1", "58 FF", nullptr},
    {"@MEMCLR", "59", nullptr},
    {"@MULTI s", "5A 00 00", nullptr},
    {"@CHG_TW win,1,2,3,4,5,6,7,8,9,10",
     "5B 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00", nullptr},
    {"@TW_MODE 1", "5C 01", nullptr},
    {"@TRANS_SPR 1,2", "5D 01 02", nullptr},
    {"@ZOOM_SPR 1,2,3", "5E 01 02 00 03 00", nullptr},
    {"@DICT 5", "5F 05 00", nullptr},
    {"@SAVE_THMB t", "60 00 00", nullptr},
    {"@LPSEFO 100,2", "61 64 00 02", nullptr},
    {"@BGZOOM 1,2,3,4", "63 01 00 02 00 03 00 04 00", nullptr},
    {"@LPSEFI s,100,2", "64 00 00 64 00 02", nullptr},
    {"@LPSEXF s,100", "65 00 00 64 00", nullptr},
    {"@READFLAG 1,100000,-1", "66 01 A0 86 01 00 FF FF FF FF", nullptr},
    {"@SEENFLAG 0,a,b", "67 00 00 00 01 00", nullptr},
    {"@SET_SPR R", "68 03", nullptr},
    {"@SET_SPR A,1,,3", "68 02 03 01 00 FF 7F 03 00", nullptr},
    {"@SET_SPR Y,1", "68 01 01 01 00", nullptr},
    {"@SET_SPR 5,6", "68 00 02 05 00 06 00", nullptr},
    {"@BG_ANIM !bg,3", "69 00 00 03 00", nullptr},
    {"@BG_ANIM bg", "69 00 00 01 01", nullptr},
    {"@BGCV v", "6A 00 00", nullptr},
    {"@EXIT_KAISO", "6B", nullptr},
    {"@CALL2 s:l", "6C 00 00", nullptr},
    {"@MANPU m,2", "6D 00 00 02", nullptr},
    {"@SELTREE t", "6E 00 00", nullptr},
    {"@NOSUCH 1", "0E 00 00", "Syntax: NOSUCH 1"},
    // Blanks and letter case of parameters.
    {"@bg  bg 01 , 3", "10 03 00 00", nullptr},
    {"@B\tG x", "10 01 00 00", nullptr},
};

TEST(CompilerLines, EachLineKindAndCommandGivesItsPayload) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.source);
    Compiled r = compileUtf8(c.source);
    // ok stays true even for cases that expect a report, so an unknown keyword, a bad parameter or
    // an out-of-range variable never fails the compile on its own. The line still yields a record:
    // "@NOSUCH 1" gives 0E 00 00.
    ASSERT_TRUE(r.ok);
    ASSERT_GE(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].line, 0);
    EXPECT_EQ(hex(r.records[0].payload), c.payload);
    if (c.report) {
      ASSERT_EQ(r.reports.size(), 1u);
      EXPECT_EQ(r.reports[0], c.report);
    } else {
      // The streamed reports[0] is evaluated only when the expectation fails, which is exactly
      // when the vector is non-empty, so the index never runs past the end.
      EXPECT_TRUE(r.reports.empty()) << r.reports[0];
    }
  }
}

// Names are stored upper-cased, messages and item texts as written; lookups share entries
// without regard to letter case.
TEST(CompilerLines, StringsKeepTheirCaseRulesAndAreShared) {
  Compiled r = compileUtf8("Hello\nHELLO\n@SE $10\n>Taro\n<Yes\n@WEB https://Ex.com/A\n@TITLE hello");
  ASSERT_TRUE(r.ok);
  // Entries are in order of first use. "Hello" is a message, kept as written. "$10" is the @SE
  // name; upper-casing changes nothing. "TARO" is the > name, upper-cased. "Yes" is item text,
  // kept as written. The URL is kept as written. The lines "HELLO" and "@TITLE hello" add no
  // entry.
  EXPECT_EQ(r.strings, (std::vector<std::string>{"Hello", "$10", "TARO", "Yes", "https://Ex.com/A"}));
  // "HELLO" and the title "HELLO" reuse the first spelling.
  EXPECT_EQ(hex(r.records[2].payload), "01 00 00");
  // One record follows the last source line, so the title line sits second from the end.
  EXPECT_EQ(hex(r.records.back().payload), "1F");
  EXPECT_EQ(hex(r.records[r.records.size() - 2].payload), "2C 00 00");
}

// "@SE a" stores "A" first. SETNAME and CLICKMAP still store their own "A", although a
// case-insensitive lookup would find it.
TEST(CompilerLines, SetnameAndClickmapAlwaysAddTheirOwnEntry) {
  Compiled r = compileUtf8("@SE a\n@SETNAME a,1\n@CLICKMAP a\n{\n}");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.strings, (std::vector<std::string>{"A", "A", "A"}));
  // Entry index 1 as two little-endian bytes, then the second parameter, 1.
  EXPECT_EQ(hex(r.records[1].payload), "35 01 00 01");
  EXPECT_EQ(r.records[2].payload[1], 2);  // CLICKMAP name entry
}

// readNumber reads decimal after an optional minus and an optional "$": "$10" is 10, not 16, while
// compileExpression reads "$1F" as hex. It stops at the first non-digit, so "12AB" is 12, and it
// gives 0 when there are no digits.
TEST(CompilerLines, NumberReaderSkipsDollarAndStopsAtNonDigits) {
  EXPECT_EQ(readNumber("$10"), 10);
  EXPECT_EQ(readNumber("-$7x"), -7);
  EXPECT_EQ(readNumber("12AB"), 12);
  EXPECT_EQ(readNumber("AB"), 0);
  EXPECT_EQ(readNumber(""), 0);
  // readSpeed keeps 128 as is, maps 200 to 129 and 12900 to 255, and returns the given default (7
  // here) for an empty field.
  EXPECT_EQ(readSpeed("128", 1), 128);
  EXPECT_EQ(readSpeed("200", 1), 129);
  EXPECT_EQ(readSpeed("12900", 1), 255);
  EXPECT_EQ(readSpeed("", 7), 7);
  // Both ':' and ',' separate fields, and counting starts at 0: "A:B,C" has fields A, B and C, so
  // field 2 is "C".
  EXPECT_EQ(paramField("A:B,C", 2), "C");
  // exists starts true so the test can see paramField clear it for a field past the end.
  bool exists = true;
  EXPECT_EQ(paramField("A", 1, &exists), "");
  EXPECT_FALSE(exists);
}

// A letter picks the bank, and its case does not matter: V12 is 12, "s6" is 53006 and G99 is
// 55099. A bare number "7" gives 55107, and an empty reference gives -1.
TEST(CompilerLines, VariableReferencesByBankAndConstants) {
  EXPECT_EQ(parseVariableReference("V12"), 12);
  EXPECT_EQ(parseVariableReference("s6"), 53006);
  EXPECT_EQ(parseVariableReference("G99"), 55099);
  EXPECT_EQ(parseVariableReference("7"), 55107);
  EXPECT_EQ(parseVariableReference(""), -1);
  std::vector<std::string> reports;
  // The previous sink is returned and put back at the end, so later tests report where they did
  // before. Until then, each report is collected as UTF-8.
  auto old = velt::setReportSink(
      [&](int, const std::string& t) { reports.push_back(velt::kit::toUtf8(t)); });
  // An out-of-range number in a bank returns kBadVariableCode and reports the reference as
  // written, one report each.
  EXPECT_EQ(parseVariableReference("L100"), kBadVariableCode);
  EXPECT_EQ(parseVariableReference("E1000"), kBadVariableCode);
  velt::setReportSink(std::move(old));
  EXPECT_EQ(reports, (std::vector<std::string>{"変数範囲外 L100", "変数範囲外 E1000"}));
}

}  // namespace
