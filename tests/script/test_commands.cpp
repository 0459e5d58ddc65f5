// The command table: matching order, blank-ending keywords and record layouts by opcode.
#include <gtest/gtest.h>

#include <string>

#include "script/commands.h"

using namespace velt::script;

namespace {

// The keyword plus a trailing "X" must still match its own entry. So any earlier keyword that is a
// prefix of a later one, and matched first, is caught. The last entry is skipped because it is the
// opcode -1 terminator.
TEST(CommandTable, EveryKeywordReachesItsOwnEntry) {
  // No earlier keyword may shadow a later one.
  for (int i = 0; i < kCommandTableSize - 1; ++i) {
    std::string text = std::string(kCommandTable[i].keyword) + "X";
    EXPECT_EQ(&matchCommand(text), &kCommandTable[i]) << kCommandTable[i].keyword;
  }
  EXPECT_EQ(kCommandTable[kCommandTableSize - 1].opcode, -1);
}

TEST(CommandTable, MatchingOrderAndBlanks) {
  struct Case {
    const char* text;
    const char* name;
  };
  // "BGX" falls to EOC, showing that BG needs its blank. Text with no keyword, such as "IF(V1)" or
  // "", also ends at the terminator, which is named EOC.
  const Case cases[] = {
      {"GAMEINIT", "GAMEINIT"}, {"GAME", "GAME"},         {"GAMECLR", "GAMECLR"},
      {"BG X", "BG"},           {"BGX", "EOC"},           {"BGKEEP X", "BGKEEP"},
      {"BGZOOM 1", "BGZOOM"},   {"SPRA", "SPR"},          {"SE $10", "SE"},
      {"SEOFF $10", "SEOFF"},   {"SELOOP A", "SELOOP"},   {"SELTREE A", "SELTREE"},
      {"CALL2 A", "CALL2"},     {"CALL A", "CALL"},       {"CLICK", "CLICK"},
      {"CLS", "CLS"},           {"OBJ V1", "OBJ"},        {"OBJ_SET 1", "OBJ_SET"},
      {"GRA_ENTRY A", "GRA_ENTRY"}, {"IF(V1)", "EOC"},    {"", "EOC"},
  };
  for (const Case& c : cases) EXPECT_STREQ(matchCommand(c.text).name, c.name) << c.text;
}

TEST(CommandTable, RecordInfoByOpcodeAndVariant) {
  EXPECT_STREQ(recordInfo(26)->name, "JMP");
  EXPECT_STREQ(recordInfo(26, 1)->name, "CHAIN");
  EXPECT_STREQ(recordInfo(61, 2)->name, "OBJ_MOV");
  EXPECT_STREQ(recordInfo(16)->layout, "bs");
  EXPECT_STREQ(recordInfo(kOpChoiceItem)->layout, "sc");
  EXPECT_STREQ(recordInfo(kOpSelect)->name, "SELECT");
  // Opcodes with no table entry, here 11, 98 and 200, give nullptr rather than a neighbouring
  // entry.
  EXPECT_EQ(recordInfo(11), nullptr);
  EXPECT_EQ(recordInfo(98), nullptr);
  EXPECT_EQ(recordInfo(200), nullptr);
}

}  // namespace
