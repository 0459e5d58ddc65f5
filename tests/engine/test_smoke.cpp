// Variable banks by code.
#include <gtest/gtest.h>

#include "script/variables.h"

using namespace velt::script;

// Code 53016 reaches S(16) and returns 0. Code 5 keeps 16 bits, and code 60000 returns 1.
TEST(Variables, CodesReachTheirBanks) {
  resetAllBanks();
  EXPECT_EQ(writeVar(53016, 60), 0);
  EXPECT_EQ(S(16), 60);
  writeVar(5, 70000);
  EXPECT_EQ(readVar(5), static_cast<int16_t>(70000));
  EXPECT_EQ(writeVar(60000, 1), 1);
}
