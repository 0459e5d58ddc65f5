// Evaluation of hand-written expression code: order, carried operators, and/or chains, assignments.
#include <gtest/gtest.h>

#include "support/test_support.h"

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/report.h"
#include "kit/encoding.h"
#include "script/expression.h"
#include "script/slot.h"
#include "core/variables.h"

using namespace velt::script;
using namespace velt::core;

namespace {

using Bytes = std::vector<uint8_t>;

// One item of expression code.
struct I {
  // The encoded bytes of one item; expr joins them in order.
  Bytes b;
};
// Writes a variable code as two bytes, high byte first: B(5) is 10005 = 0x2715, giving 27 15.
I var(int code) { return {{static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 255)}}; }
// Bank bases as these tests use them: V from 0, B from 10000, F from 40000, E from 50000, D from
// 51000 and G from 55000.
I V(int n) { return var(n); }
I B(int n) { return var(10000 + n); }
I F(int n) { return var(40000 + n); }
I E(int n) { return var(50000 + n); }
I D(int n) { return var(51000 + n); }
I G_(int n) { return var(55000 + n); }
// Picks the shortest form: 235 and one byte for 0..255, 236 and two little-endian bytes for the
// 16-bit range, and 237 and four bytes otherwise. K(-300) is 236 D4 FE; K(100000) is 237 A0 86 01
// 00.
I K(int32_t n) {
  if (n >= 0 && n <= 255) return {{235, static_cast<uint8_t>(n)}};
  if (n >= -32768 && n <= 32767) return {{236, static_cast<uint8_t>(n & 255), static_cast<uint8_t>((n >> 8) & 255)}};
  const auto u = static_cast<uint32_t>(n);
  return {{237, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
           static_cast<uint8_t>(u >> 24)}};
}
const I ADD{{238}}, SUB{{239}}, MUL{{240}}, DIV{{241}}, BAND{{242}}, BOR{{243}}, REM{{244}};
const I EQ{{245}}, NE{{246}}, GT{{247}}, GE{{248}}, LT{{249}}, LE{{250}};
// LB and RB are the bracket bytes; in the Conditions test they add rather than index.
const I AND{{251}}, OR{{252}}, LB{{253}}, RB{{254}};

// Appends the end mark 255 unless end is false, which the broken-code test uses to build code with
// no end mark.
Bytes expr(std::initializer_list<I> items, bool end = true) {
  Bytes out;
  for (const I& i : items) out.insert(out.end(), i.b.begin(), i.b.end());
  if (end) out.push_back(255);
  return out;
}

// Evaluates from position 0 and also checks that the evaluator stopped right after the end mark,
// which is the last byte here.
int cond(const Bytes& code) {
  size_t pos = 0;
  const int r = evaluateExpression(code.data(), code.size(), pos, kEvalCondition);
  EXPECT_EQ(pos, code.size());
  return r;
}
int stmt(const Bytes& code) {
  size_t pos = 0;
  const int r = evaluateExpression(code.data(), code.size(), pos, kEvalStatement);
  EXPECT_EQ(pos, code.size());
  return r;
}

using velt::test::Reports;

// Report texts are compared as CP932 bytes, so the expected message is converted once.
const std::string kBadExpression = velt::kit::toCp932(u8"式がおかしい");

}  // namespace

TEST(ExprEval, Conditions) {
  struct Case {
    const char* what;
    Bytes code;
    int v1, v2, v3;
    int expected;
  };
  // Operators apply strictly left to right, and a comparison starts its right side at 0 with the
  // last arithmetic operator still pending. With V1=3, (3+2)*3 = 15 against 0+15 is true. With
  // V1=-2 and "=15", the left side is 0 and the right is 0*15 = 0, so it is true. With V1=4 in
  // "V1-1=3", 3 against 0-3 = -3 is false. Division truncates: -7/2 = -3 and -7%3 = -1. V10[V1]
  // with V1=2 is 5+2 = 7.
  const Case cases[] = {
      // No precedence: V1+2*3 is (V1+2)*3.
      {"V1+2*3=+15", expr({V(1), ADD, K(2), MUL, K(3), EQ, ADD, K(15)}), 3, 0, 0, 1},
      {"V1+2*3=+9", expr({V(1), ADD, K(2), MUL, K(3), EQ, ADD, K(9)}), 3, 0, 0, 0},
      {"V1+2*3=15 compares with 0*15", expr({V(1), ADD, K(2), MUL, K(3), EQ, K(15)}), -2, 0, 0, 1},
      // The pending operator carries over the comparison onto a right side starting at 0.
      {"V1-1=3 as V1-1 = -3", expr({V(1), SUB, K(1), EQ, K(3)}), -2, 0, 0, 1},
      {"V1-1=3 with V1=4", expr({V(1), SUB, K(1), EQ, K(3)}), 4, 0, 0, 0},
      {"V1*2=4 as V1*2 = 0", expr({V(1), MUL, K(2), EQ, K(4)}), 0, 0, 0, 1},
      {"V1*2=4 with V1=2", expr({V(1), MUL, K(2), EQ, K(4)}), 2, 0, 0, 0},
      {"V1/2 toward zero", expr({V(1), DIV, K(2), EQ, SUB, K(3)}), -7, 0, 0, 1},
      {"V1%3 of -7", expr({V(1), REM, K(3), EQ, SUB, K(1)}), -7, 0, 0, 1},
      {"bitwise and", expr({V(1), BAND, K(6), EQ, ADD, K(2)}), 3, 0, 0, 1},
      {"bitwise or", expr({V(1), BOR, K(4), EQ, ADD, K(7)}), 3, 0, 0, 1},
      {"V1<>V2", expr({V(1), NE, V(2)}), 1, 2, 0, 1},
      {"V1>V2", expr({V(1), GT, V(2)}), 2, 2, 0, 0},
      {"V1>=V2", expr({V(1), GE, V(2)}), 2, 2, 0, 1},
      {"V1<V2", expr({V(1), LT, V(2)}), 1, 2, 0, 1},
      {"V1<=V2", expr({V(1), LE, V(2)}), 3, 2, 0, 0},
      {"16-bit constant", expr({V(1), EQ, K(-300)}), -300, 0, 0, 1},
      {"32-bit constant", expr({D(1), EQ, K(100000)}), 0, 0, 0, 0},
      // Brackets do not index: V10[V1] is V10 + V1 (V10 is 5 below).
      {"V10[V1]=7", expr({V(10), LB, V(1), RB, EQ, K(7)}), 2, 0, 0, 1},
      // And/or chains.
      {"1=1 && 2=2 both", expr({V(1), EQ, K(1), AND, V(2), EQ, K(2)}), 1, 2, 0, 1},
      {"&& first fails", expr({V(1), EQ, K(1), AND, V(2), EQ, K(2)}), 0, 2, 0, 0},
      {"&& second fails", expr({V(1), EQ, K(1), AND, V(2), EQ, K(2)}), 1, 0, 0, 0},
      {"|| first holds", expr({V(1), EQ, K(1), OR, V(2), EQ, K(2)}), 1, 0, 0, 1},
      {"|| second holds", expr({V(1), EQ, K(1), OR, V(2), EQ, K(2)}), 0, 2, 0, 1},
      {"|| neither", expr({V(1), EQ, K(1), OR, V(2), EQ, K(2)}), 0, 0, 0, 0},
      {"and resets the left side", expr({V(1), ADD, K(5), EQ, K(6), AND, V(2), EQ, K(2)}), 1, 2, 0, 1},
      // Longer chains keep the first fixed result unless a later or holds.
      {"true || x && false", expr({V(1), EQ, K(1), OR, V(2), EQ, K(2), AND, V(3), EQ, K(3)}), 1, 0, 0, 1},
      {"false && x || true", expr({V(1), EQ, K(1), AND, V(2), EQ, K(2), OR, V(3), EQ, K(3)}), 0, 2, 0, 1},
      {"false && x && true", expr({V(1), EQ, K(1), AND, V(2), EQ, K(2), AND, V(3), EQ, K(3)}), 0, 2, 3, 0},
      // The "always true" code of an item without a condition.
      {"V0=V0", Bytes{0, 0, 245, 0, 0, 255}, 0, 0, 0, 1},
  };
  // Every case starts from cleared banks with its own V1..V3 and V10 = 5, and it must report
  // nothing.
  for (const Case& c : cases) {
    resetAllBanks();
    // V holds 16-bit values, hence the casts.
    vars.V[1] = static_cast<int16_t>(c.v1);
    vars.V[2] = static_cast<int16_t>(c.v2);
    vars.V[3] = static_cast<int16_t>(c.v3);
    vars.V[10] = 5;
    Reports reports;
    EXPECT_EQ(cond(c.code), c.expected) << c.what;
    EXPECT_TRUE(reports.texts.empty()) << c.what;
  }
}

TEST(ExprEval, ConditionWithoutComparisonIsFalse) {
  resetAllBanks();
  vars.V[1] = 1;
  Reports reports;
  EXPECT_EQ(cond(expr({V(1)})), 0);
  ASSERT_EQ(reports.texts.size(), 1u);
  EXPECT_EQ(reports.texts[0], kBadExpression);
  // An and with nothing compared counts as false, and decides the whole condition.
  EXPECT_EQ(cond(expr({V(1), AND, V(1), EQ, K(1)})), 0);
  EXPECT_EQ(reports.texts.size(), 2u);
}

// In statement mode the first EQ assigns the right side to the variable on its left, and the
// result is 0. The write follows each bank's rule. V keeps the low 16 bits, so 70000 = 0x11170
// stores 0x1170 = 4464. A B target stays at 7. E goes from 0 to 1 on a nonzero value and is not
// cleared by 0. F becomes 1 on a nonzero value and 0 on zero. D holds the full 100000.
TEST(ExprEval, Assignments) {
  struct Case {
    const char* what;
    Bytes code;
    int target;
    int32_t before, after;
  };
  const Case cases[] = {
      {"!V1=V1+1", expr({V(1), EQ, V(1), ADD, K(1)}), 1, 41, 42},
      {"!V1=70000 keeps low 16 bits", expr({V(1), EQ, K(70000)}), 1, 0, 4464},
      {"!V1=-5", expr({V(1), EQ, SUB, K(5)}), 1, 0, -5},
      {"!V1=2+3*4 without precedence", expr({V(1), EQ, K(2), ADD, K(3), MUL, K(4)}), 1, 0, 20},
      {"!V0=9 targets code 0", expr({V(0), EQ, K(9)}), 0, 0, 9},
      {"!B5=1 changes nothing", expr({B(5), EQ, K(1)}), 10005, 7, 7},
      {"!E5=0 leaves E5 set", expr({E(5), EQ, K(0)}), 50005, 1, 1},
      {"!E5=3 sets E5", expr({E(5), EQ, K(3)}), 50005, 0, 1},
      {"!F5=0 clears F5", expr({F(5), EQ, K(0)}), 40005, 1, 0},
      {"!F5=2 sets F5", expr({F(5), EQ, K(2)}), 40005, 0, 1},
      {"!D1=100000", expr({D(1), EQ, K(100000)}), 51001, 0, 100000},
      {"!G65=2", expr({G_(65), EQ, K(2)}), 55065, 0, 2},
  };
  for (const Case& c : cases) {
    resetAllBanks();
    // B targets are preset straight into the byte array; every other target goes through writeVar.
    if (c.target >= 10000 && c.target < 40000)
      vars.B[static_cast<size_t>(c.target - 10000)] = static_cast<uint8_t>(c.before);
    else
      writeVar(c.target, c.before);
    Reports reports;
    EXPECT_EQ(stmt(c.code), 0) << c.what;
    EXPECT_EQ(readVar(c.target), c.after) << c.what;
    EXPECT_TRUE(reports.texts.empty()) << c.what;
  }
}

// Results wrap in 32 bits: INT_MAX+1 equals INT_MIN, INT_MIN/-1 gives INT_MIN, INT_MIN%-1 gives 0
// and INT_MIN*2 gives 0.
TEST(ExprEval, ArithmeticWrapsInsteadOfOverflowing) {
  resetAllBanks();
  vars.D[1] = INT_MAX;
  EXPECT_EQ(cond(expr({D(1), ADD, K(1), EQ, K(INT_MIN)})), 1);
  vars.D[1] = INT_MIN;
  EXPECT_EQ(cond(expr({D(1), DIV, K(-1), EQ, ADD, K(INT_MIN)})), 1);
  EXPECT_EQ(cond(expr({D(1), REM, K(-1), EQ, ADD, K(0)})), 1);
  EXPECT_EQ(cond(expr({D(1), MUL, K(2), EQ, ADD, K(0)})), 1);
}

// Dividing or taking the remainder by zero yields 0 and one report each. V2=10/0 and V2=10%0 both
// store 0, and 10/0 compares equal to 0+0, making three reports.
TEST(ExprEval, DivisionByZeroGivesZeroWithAReport) {
  resetAllBanks();
  vars.V[1] = 10;
  Reports reports;
  stmt(expr({V(2), EQ, V(1), DIV, V(3)}));
  EXPECT_EQ(vars.V[2], 0);
  vars.V[2] = 5;
  stmt(expr({V(2), EQ, V(1), REM, K(0)}));
  EXPECT_EQ(vars.V[2], 0);
  EXPECT_EQ(cond(expr({V(1), DIV, K(0), EQ, ADD, K(0)})), 1);
  EXPECT_EQ(reports.texts.size(), 3u);
  // The carried operator makes V1/2=0 divide 0 by 0 on its right side.
  EXPECT_EQ(cond(expr({V(1), DIV, K(20), EQ, K(0)})), 1);
  EXPECT_EQ(reports.texts.size(), 4u);
  // The code just below Q1 would divide by zero too: read as 0 with a report.
  EXPECT_EQ(cond(expr({var(55100), EQ, K(0)})), 1);
  EXPECT_EQ(reports.texts.size(), 5u);
}

// Each of 200 reads of 55110 (Q10) lies in 0..9, while Q1 reads 0.
TEST(ExprEval, QRanges) {
  resetAllBanks();
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(cond(expr({var(55110), GE, K(0), AND, var(55110), LT, K(10)})), 1);
    EXPECT_EQ(cond(expr({var(55101), EQ, K(0)})), 1);  // Q1 is always 0
  }
  Reports reports;
  EXPECT_EQ(cond(expr({var(57000), EQ, K(0)})), 1);  // Q1900: out of range, reads 0
  EXPECT_EQ(reports.texts.size(), 1u);
}

// Two expressions share one buffer. The first call leaves pos just past its own end mark, and the
// second stops before the trailing 0x77.
TEST(ExprEval, LeavesThePositionAfterTheEndMark) {
  resetAllBanks();
  vars.V[1] = 3;
  Bytes code = expr({V(1), EQ, K(3)});
  const size_t first = code.size();
  const Bytes second = expr({V(1), EQ, K(4)});
  code.insert(code.end(), second.begin(), second.end());
  code.push_back(0x77);  // whatever follows
  size_t pos = 0;
  EXPECT_EQ(evaluateExpression(code.data(), code.size(), pos, kEvalCondition), 1);
  EXPECT_EQ(pos, first);
  EXPECT_EQ(evaluateExpression(code.data(), code.size(), pos, kEvalCondition), 0);
  EXPECT_EQ(pos, code.size() - 1);
}

// Each broken buffer gives 0 with exactly one report, and pos ends at the end of the buffer, never
// beyond it.
TEST(ExprEval, BrokenCodeIsRefusedWithoutReadingPastIt) {
  resetAllBanks();
  vars.V[1] = 1;
  const Bytes cases[] = {
      expr({V(1), EQ, K(1)}, false),              // no end mark
      Bytes{0, 1, 245, 236, 1},                   // constant cut short
      Bytes{0, 1, 245, 237, 1, 2, 3},
      Bytes{0, 1, 245, 0},                        // variable cut short
      Bytes{},
  };
  for (const Bytes& c : cases) {
    // Copy into an exact-size buffer so the sanitizer sees any read past the end.
    std::vector<uint8_t> exact(c.begin(), c.end());
    Reports reports;
    size_t pos = 0;
    EXPECT_EQ(evaluateExpression(exact.data(), exact.size(), pos, kEvalCondition), 0);
    EXPECT_EQ(pos, exact.size());
    EXPECT_EQ(reports.texts.size(), 1u);
    // A statement cut short assigns nothing.
    pos = 0;
    // There is no end mark after the constant, so the assignment to V2 is refused and V2 stays 0.
    Bytes assign{0, 2, 245, 235, 9};
    evaluateExpression(assign.data(), assign.size(), pos, kEvalStatement);
    EXPECT_EQ(vars.V[2], 0);
  }
}

// Items are counted, not bytes. V1 and EQ are two items, the 253 constants bring the count to 255,
// and the end mark is the 256th. One more constant makes the expression refused with a report, and
// pos stops short of the buffer's end.
TEST(ExprEval, AtMost256Items) {
  resetAllBanks();
  // V1 = 0 + 0 + ... : 256 items including the end mark is the most an expression holds.
  std::initializer_list<I> head = {V(1), EQ};
  Bytes fits = expr(head, false);
  for (int i = 0; i < 253; ++i) fits.insert(fits.end(), {235, 0});
  fits.push_back(255);
  Reports reports;
  EXPECT_EQ(cond(fits), 1);
  EXPECT_TRUE(reports.texts.empty());

  Bytes tooLong = expr(head, false);
  for (int i = 0; i < 254; ++i) tooLong.insert(tooLong.end(), {235, 0});
  tooLong.push_back(255);
  size_t pos = 0;
  EXPECT_EQ(evaluateExpression(tooLong.data(), tooLong.size(), pos, kEvalCondition), 0);
  EXPECT_EQ(reports.texts.size(), 1u);
  EXPECT_LT(pos, tooLong.size());
}

// evaluateText compiles the text into slot 3 and evaluates it, leaving slot 3 with pc 0, codeSize
// equal to its code size and the end mark last. With V1=1, V2=2 and V10=5: "V2-1=1" is 1 against
// 0-1 = -1, so false. "V2-3=1" is -1 against -1, so true. "V10[V1]=6" is 5+1 = 6, so true. Text
// after ")" is ignored.
TEST(ExprEval, EvaluateTextCompilesIntoSlot3) {
  resetAllBanks();
  vars.V[1] = 1;
  vars.V[2] = 2;
  vars.V[10] = 5;
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"V1=1 && V2=2", 1}, {"v1=1 && v2=3", 0}, {"V1=9 || V2=2", 1}, {"V10[V1]=6", 1},
      {"V1+2*3=+9", 1},    {"V2-1=1", 0},       {"V2-3=1", 1},        {"V2>=2 )ignored", 1},
  };
  for (const Case& c : cases) {
    Reports reports;
    EXPECT_EQ(evaluateText(c.text), c.expected) << c.text;
    EXPECT_TRUE(reports.texts.empty()) << c.text;
  }
  EXPECT_EQ(slots.slot[3].pc, 0);
  EXPECT_EQ(slots.slot[3].codeSize, static_cast<int>(slots.slot[3].code.size()));
  EXPECT_EQ(slots.slot[3].code.back(), 255);

  Reports reports;
  EXPECT_EQ(evaluateText("V1"), 0);  // no comparison
  EXPECT_EQ(reports.texts.size(), 1u);
}
