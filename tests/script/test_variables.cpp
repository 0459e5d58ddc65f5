// Variable banks by code: reading, writing, operands, Q random numbers and the new-game reset.
#include <gtest/gtest.h>

#include "support/test_support.h"

#include <set>
#include <string>
#include <vector>

#include "core/report.h"
#include "kit/encoding.h"
#include "core/variables.h"

using namespace velt::core;

namespace {

using velt::test::Reports;

const std::string kOutOfRange = velt::kit::toCp932(u8"変数範囲外エラー");

}  // namespace

TEST(Variables, ReadAndWriteByBank) {
  resetAllBanks();
  Reports reports;
  struct Case {
    int code;
    int32_t written;
    int32_t readBack;
  };
  const Case cases[] = {
      {5, 70000, 4464},            // V keeps the low 16 bits
      {9999, -5, -5},
      {40007, 9, 1},               // F flag
      {50003, 1, 1},               // E flag
      {51000, 100000, 100000},     // D
      {52999, -7, -7},             // R
      {53016, 60, 60},             // S
      {54099, 65537, 1},           // L, low 16 bits
      {54999, 3, 3},               // L storage beyond L99
      {55099, 123456, 123456},     // G99
  };
  for (const Case& c : cases) {
    EXPECT_EQ(writeVar(c.code, c.written), 0) << c.code;
    EXPECT_EQ(readVar(c.code), c.readBack) << c.code;
  }
  EXPECT_EQ(S(16), 60);
  EXPECT_EQ(G(99), 123456);
  EXPECT_TRUE(reports.texts.empty());
}

TEST(Variables, AssignmentRulesOfBAndFlags) {
  resetAllBanks();
  vars.B[5] = 9;
  EXPECT_EQ(writeVar(10005, 1), 0);  // B cannot be assigned
  EXPECT_EQ(readVar(10005), 9);

  writeVar(50005, 1);
  writeVar(50005, 0);  // an E flag is never cleared by assignment
  EXPECT_EQ(readVar(50005), 1);

  writeVar(40005, 1);
  writeVar(40005, 0);
  EXPECT_EQ(readVar(40005), 0);
  // Flags are packed eight to a byte, lowest bit first.
  writeVar(40000 + 10, 1);
  EXPECT_EQ(vars.F[1], 0x04);
}

TEST(Variables, GStorageIsWiderThanItsSourceNames) {
  resetAllBanks();
  Reports reports;
  EXPECT_EQ(writeVar(55150, 7), 0);  // G150: writable by code...
  EXPECT_EQ(G(150), 7);
  // ...but reading the same code gives Q50, a random number.
  for (int i = 0; i < 20; ++i) EXPECT_LT(readVar(55150), 50);
  EXPECT_TRUE(reports.texts.empty());
}

TEST(Variables, OutOfRangeCodesReportAndChangeNothing) {
  resetAllBanks();
  Reports reports;
  EXPECT_EQ(writeVar(55200, 1), 1);
  EXPECT_EQ(writeVar(-1, 1), 1);
  EXPECT_EQ(readVar(55100), 0);  // would divide by zero as a Q code
  EXPECT_EQ(readVar(57000), 0);  // Q1900
  EXPECT_EQ(readVar(65535), 0);
  ASSERT_EQ(reports.texts.size(), 5u);
  for (const std::string& t : reports.texts) EXPECT_EQ(t, kOutOfRange);
}

TEST(Variables, QGivesZeroToNMinusOne) {
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = readVar(55100 + 10);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 10u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(readVar(55101), 0);  // Q1
  for (int i = 0; i < 50; ++i) EXPECT_LT(readVar(56999), 1899);
}

TEST(Variables, OperandsAreVariablesOrConstants) {
  resetAllBanks();
  Reports reports;
  vars.V[3] = 42;
  G(10) = -4;
  EXPECT_EQ(readOperand(3), 42);
  EXPECT_EQ(readOperand(55010), -4);
  EXPECT_EQ(readOperand(55100), 0);
  EXPECT_EQ(readOperand(55100 + 640), 640);
  EXPECT_EQ(readOperand(65099), 9999);
  EXPECT_TRUE(reports.texts.empty());
  EXPECT_EQ(readOperand(65100), 0);
  EXPECT_EQ(reports.texts.size(), 1u);
}

TEST(Variables, NewGameKeepsInstallationState) {
  resetAllBanks();
  vars.V[1] = 1;
  vars.B[19999] = 1;
  vars.B[20000] = 2;
  writeVar(40001, 1);
  writeVar(50001, 1);
  vars.D[1] = vars.R[1] = vars.S[1] = 1;
  vars.L[1] = 1;
  G(1) = 5;
  vars.readMarks[0] = 1;
  vars.seenFlags[0] = 1;
  resetGameBanks();
  EXPECT_EQ(vars.V[1] + vars.B[19999] + vars.F[0] + vars.D[1] + vars.R[1] + vars.S[1] + vars.L[1], 0);
  EXPECT_EQ(vars.B[20000], 2);
  EXPECT_EQ(readVar(50001), 1);
  EXPECT_EQ(G(1), 5);
  EXPECT_EQ(vars.readMarks[0], 1);
  EXPECT_EQ(vars.seenFlags[0], 1);
}
