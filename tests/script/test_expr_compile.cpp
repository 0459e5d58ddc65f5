// The expression compiler: source syntax to expression code.
#include <gtest/gtest.h>

#include "test_compiler_fixture.h"
#include "script/expression.h"

using namespace velt::script;
using namespace velt::compiler;
using namespace velt::script::testing;

namespace {

struct ExprCase {
  const char* text;
  const char* code;     // hex, with the end mark
  const char* report;   // expected report or nullptr
};

// Variables take two bytes, high byte first: B0 is 10000 = 27 10 and Q1 is 55101 = D7 3D.
// Constants take the shortest form: EB and one byte up to 255, EC and two little-endian bytes (300
// = 2C 01), or ED and four. "B123456" reads at most five digits, so B12345 = 22345 = 57 49,
// followed by the constant 6. Every out-of-range reference gives the same two bytes and a report.
// Compiling stops at ";;", "//", "@" and "!", and unknown characters are dropped.
const ExprCase kCases[] = {
    {"V1+2*3", "00 01 EE EB 02 F0 EB 03 FF", nullptr},
    {"v1 - 1 = 3", "00 01 EF EB 01 F5 EB 03 FF", nullptr},
    {"$1F", "EB 1F FF", nullptr},
    {"$", "EB 00 FF", nullptr},
    {"300", "EC 2C 01 FF", nullptr},
    {"70000", "ED 70 11 01 00 FF", nullptr},
    {"V1%2/3", "00 01 F4 EB 02 F1 EB 03 FF", nullptr},
    {"V1<>2", "00 01 F6 EB 02 FF", nullptr},
    {"V1<=2 V1=<2", "00 01 FA EB 02 00 01 FA EB 02 FF", nullptr},
    {"V1>=2 V1=>2", "00 01 F8 EB 02 00 01 F8 EB 02 FF", nullptr},
    {"V1<2 V1>2", "00 01 F9 EB 02 00 01 F7 EB 02 FF", nullptr},
    {"V1==2", "00 01 F5 F5 EB 02 FF", nullptr},
    {"V1=1&V2=2&&V3", "00 01 F5 EB 01 FB 00 02 F5 EB 02 FB 00 03 FF", nullptr},
    {"V1|V2||V3", "00 01 FC 00 02 FC 00 03 FF", nullptr},
    {"V10[V1]", "00 0A FD 00 01 FE FF", nullptr},
    {"B0 F0 E0 D0 R0 S0 L0 G0 Q1",
     "27 10 9C 40 C3 50 C7 38 CB 20 CF 08 D2 F0 D6 D8 D7 3D FF", nullptr},
    {"Q1900", "DE A8 FF", nullptr},
    {"B123456", "57 49 EB 06 FF", nullptr},  // five digits, then a constant
    {"V10000", "EA 60 FF", "変数範囲外 V10000"},
    {"Q0", "EA 60 FF", "変数範囲外 Q0"},
    {"Q1901", "EA 60 FF", "変数範囲外 Q1901"},
    {"L100", "EA 60 FF", "変数範囲外 L100"},
    {"G100", "EA 60 FF", "変数範囲外 G100"},
    {"(V1=1)", "00 01 F5 EB 01 FF", nullptr},
    {"V1=1;;V2", "00 01 F5 EB 01 FF", nullptr},
    {"V1=1//V2", "00 01 F5 EB 01 FF", nullptr},
    {"V1=1@JMP X", "00 01 F5 EB 01 FF", nullptr},
    {"V1=1!V2", "00 01 F5 EB 01 FF", nullptr},
    {"V1 X ? 2", "00 01 EB 02 FF", nullptr},
    // 0x81 0x40 (a full-width blank): its second byte is not "@".
    {"V1=1\x81\x40+2", "00 01 F5 EB 01 EE EB 02 FF", nullptr},
};

// Each report is checked to be of the compile kind and is stored as UTF-8. The old sink is
// restored before any expectation on the output.
TEST(ExpressionCompiler, SourceToCode) {
  for (const ExprCase& c : kCases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> reports;
    auto old = velt::setReportSink(
        [&](int kind, const std::string& t) {
          EXPECT_EQ(kind, velt::kReportCompile);
          reports.push_back(velt::kit::toUtf8(t));
        });
    std::vector<uint8_t> out{0x99};  // appends after what is there
    compileExpression(c.text, out);
    velt::setReportSink(std::move(old));
    EXPECT_EQ(hex(out), std::string("99 ") + c.code);
    if (c.report)
      EXPECT_EQ(reports, std::vector<std::string>{c.report});
    else
      EXPECT_TRUE(reports.empty());
  }
}

// The return value counts bytes read up to, but not including, the end character. "V1=1@JMP X"
// gives 4, and "(V1=1)text" gives 5 because the closing bracket ends the expression and is not
// counted.
TEST(ExpressionCompiler, ConsumedStopsAtTheEndCharacter) {
  std::vector<uint8_t> out;
  EXPECT_EQ(compileExpression("V1=1@JMP X", out), 4u);
  EXPECT_EQ(compileExpression("(V1=1)text", out), 5u);
  EXPECT_EQ(compileExpression("V1=1", out), 4u);
  EXPECT_EQ(compileExpression("V1\x81", out), 3u);  // a lead byte cut off by the end
}

}  // namespace
