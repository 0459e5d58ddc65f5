// The script command table and the record opcodes of the compiled form, as data.
//
// The compiler matches command lines against kCommandTable in its order; listings and the
// interpreter read payloads through the operand layouts given here.
#pragma once

#include <cstdint>
#include <string_view>

namespace velt::script {

// Opcodes of records made from the line kinds (not from keyword commands).
enum RecordOpcode : uint8_t {
  kOpNop = 0,
  kOpMessage = 1,
  kOpComment = 2,
  kOpEmptyLine = 3,
  kOpPageWait = 4,
  kOpClickWait = 5,
  kOpAssign = 6,
  kOpLabel = 7,
  kOpBlockOpen = 8,
  kOpBlockClose = 9,
  kOpChoiceItem = 10,
  kOpSpeakerStored = 12,
  kOpSpeaker = 13,
  kOpUnknownCommand = 14,
  // Choice block headers.
  kOpSelect = 33,
  kOpClickMap = 34,
  kOpSwitch = 42,
  kOpCjmp = 52,
};

// Block kinds carried by block records.
enum BlockKind : uint8_t { kBlockPlain = 0, kBlockConditional = 1, kBlockLoop = 2 };

// Operand layout letters, read left to right after the opcode byte:
//   b byte          w int16           u uint16         d int32
//   s string index (16 bits, -1 empty)                 v variable code (16 bits)
//   k a fixed byte whose value tells commands sharing an opcode apart (CommandInfo::variant)
//   c condition or expression code (ends with 255)
//   *X a count byte n, then n operands of kind X (X one of b w s v)
//   W WATCH: byte n; a variable code follows unless n is 254 (off) or 255 (on)
//   P SET_SPR: byte mode; unless mode is 3, a count byte n and n int16 values
//   H a choice header: its own leading operand (SELECT w variable, CLICKMAP s, CJMP v,
//     SWITCH none) is written before the H; H itself is byte n, n uint16 item positions and
//     one uint16 end position
//   (empty) no operands
struct CommandInfo {
  const char* keyword;  // as matched; a trailing blank is part of the keyword
  int opcode;           // -1 for the end entry "EOC"
  const char* layout;
  const char* name;     // for listings: the keyword without its blank
  int variant;          // value of the 'k' byte, or -1
};

// Every keyword command in matching order, ending with the entry "EOC" (opcode -1).
extern const CommandInfo kCommandTable[];
extern const int kCommandTableSize;  // including the end entry

// The first entry whose keyword `upperText` begins with; the end entry when none does.
const CommandInfo& matchCommand(std::string_view upperText);

// Layout and name of any record opcode (line-level, header or command). For opcodes shared
// by several commands the variant byte (first operand, or -1 when not known) picks one.
// Returns nullptr for an opcode that no record uses.
struct RecordInfo {
  int opcode;
  const char* layout;
  const char* name;
};
const RecordInfo* recordInfo(int opcode, int variant = -1);

}  // namespace velt::script
