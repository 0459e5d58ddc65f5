// The script command table in matching order, and record layouts by opcode.
#include "script/commands.h"

#include <vector>

namespace velt::script {


// Order is the matching order: an earlier keyword wins ("GAMEINIT" before "GAME"), and a
// keyword ending with a blank needs that blank ("BG " does not match "BGKEEP").
const CommandInfo kCommandTable[] = {
    {"BG ", 16, "bs", "BG", -1},
    {"GRA ", 16, "bs", "GRA", -1},
    {"BGKEEP ", 17, "bs", "BGKEEP", -1},
    {"SPR", 18, "b*s", "SPR", -1},
    {"CLRS", 19, "b", "CLRS", -1},
    {"CLRB", 19, "b", "CLRB", -1},
    {"CV ", 20, "s", "CV", -1},
    {"SE ", 21, "s", "SE", -1},
    {"SELOOP", 22, "sb", "SELOOP", -1},
    {"SEOFF", 23, "b", "SEOFF", -1},
    {"XFADE ", 24, "", "XFADE", -1},
    {"MUSIC ", 25, "w", "MUSIC", -1},
    {"JMP ", 26, "ks", "JMP", 0},
    {"CHAIN ", 26, "ks", "CHAIN", 1},
    {"CALL ", 27, "s", "CALL", -1},
    {"GO ", 28, "s", "GO", -1},
    {"IF ", 29, "c", "IF", -1},
    {"ELSE", 30, "", "ELSE", -1},
    {"END", 31, "", "END", -1},
    {"RETURN", 31, "", "RETURN", -1},
    {"STOP", 32, "", "STOP", -1},
    {"SHAKE ", 35, "bww", "SHAKE", -1},
    {"WIN_OPEN", 36, "w", "WIN_OPEN", -1},
    {"WIN_CLOSE", 37, "w", "WIN_CLOSE", -1},
    {"SLEEP ", 38, "w", "SLEEP", -1},
    {"UNTIL", 39, "b", "UNTIL", -1},
    {"GAMEINIT", 40, "", "GAMEINIT", -1},
    {"LOOP", 41, "c", "LOOP", -1},
    {"BRING ", 43, "b*b", "BRING", -1},
    {"TITLE ", 44, "s", "TITLE", -1},
    {"SAVECTRL ", 45, "b", "SAVECTRL", -1},
    {"MASK", 46, "s", "MASK", -1},
    {"MAP", 47, "s", "MAP", -1},
    {"DBG_MODE", 48, "b", "DBG_MODE", -1},
    {"GAMECLR", 49, "", "GAMECLR", -1},
    {"EXITGAME", 50, "", "EXITGAME", -1},
    {"LOAD", 51, "b", "LOAD", -1},
    {"CJMP", 52, "vH", "CJMP", -1},
    {"SETNAME", 53, "sb", "SETNAME", -1},
    {"CONFIG", 54, "", "CONFIG", -1},
    {"VIEWER ", 55, "b", "VIEWER", -1},
    {"OVR ", 56, "bs", "OVR", -1},
    {"WATCH ", 57, "W", "WATCH", -1},
    {"OBJ_SET ", 59, "bswwb", "OBJ_SET", -1},
    {"OBJ_DEL ", 60, "b", "OBJ_DEL", -1},
    {"OBJ_IN ", 61, "kbwwww", "OBJ_IN", 0},
    {"OBJ_OUT ", 61, "kbwwww", "OBJ_OUT", 1},
    {"OBJ_MOV ", 61, "kbwwww", "OBJ_MOV", 2},
    {"ANIM ", 65, "s", "ANIM", -1},
    {"MAINTENANCE", 66, "b", "MAINTENANCE", -1},
    {"BREAK", 67, "", "BREAK", -1},
    {"MAKE_MASK ", 68, "b", "MAKE_MASK", -1},
    {"TW_SET", 69, "b", "TW_SET", -1},
    {"WEB ", 70, "s", "WEB", -1},
    {"FACE", 71, "bs", "FACE", -1},
    {"VSYNC", 72, "", "VSYNC", -1},
    {"OBJ ", 73, "*v", "OBJ", -1},
    {"SPECIAL", 74, "b", "SPECIAL", -1},
    {"SCROLL ", 75, "sbb", "SCROLL", -1},
    {"ROLLMODE ", 76, "bwwb", "ROLLMODE", -1},
    {"GRA_ENTRY ", 77, "s", "GRA_ENTRY", -1},
    {"GAME", 78, "", "GAME", -1},
    {"UPDATE", 79, "b", "UPDATE", -1},
    {"IN_SPR ", 80, "bwww", "IN_SPR", -1},
    {"OUT_SPR ", 81, "bwww", "OUT_SPR", -1},
    {"MOV_SPR", 82, "bwww", "MOV_SPR", -1},
    {"CLICK", 83, "", "CLICK", -1},
    {"CLS", 84, "", "CLS", -1},
    {"POS_SPR ", 85, "bwww", "POS_SPR", -1},
    {"MFADE", 86, "ws", "MFADE", -1},
    {"CHAR", 87, "bsww", "CHAR", -1},
    {"DEL_CHAR", 88, "b", "DEL_CHAR", -1},
    {"MEMCLR", 89, "", "MEMCLR", -1},
    {"MULTI ", 90, "s", "MULTI", -1},
    {"CHG_TW ", 91, "swwwwwwwwww", "CHG_TW", -1},
    {"TW_MODE", 92, "b", "TW_MODE", -1},
    {"TRANS_SPR", 93, "bb", "TRANS_SPR", -1},
    {"ZOOM_SPR", 94, "bww", "ZOOM_SPR", -1},
    {"DICT", 95, "w", "DICT", -1},
    {"SAVE_THMB", 96, "s", "SAVE_THMB", -1},
    {"LPSEFO", 97, "wb", "LPSEFO", -1},
    {"BGZOOM", 99, "wwww", "BGZOOM", -1},
    {"LPSEFI", 100, "swb", "LPSEFI", -1},
    {"LPSEXF", 101, "sw", "LPSEXF", -1},
    {"READFLAG", 102, "bdd", "READFLAG", -1},
    {"SEENFLAG", 103, "bss", "SEENFLAG", -1},
    {"SET_SPR", 104, "P", "SET_SPR", -1},
    {"BG_ANIM", 105, "sbb", "BG_ANIM", -1},
    {"BGCV", 106, "s", "BGCV", -1},
    {"EXIT_KAISO", 107, "", "EXIT_KAISO", -1},
    {"CALL2 ", 108, "s", "CALL2", -1},
    {"MANPU ", 109, "sb", "MANPU", -1},
    {"SELTREE", 110, "s", "SELTREE", -1},
    {"EOC", -1, "", "EOC", -1},
};
// Counts every entry including the closing "EOC" entry. Loops that stop at kCommandTableSize - 1
// therefore never treat that entry as a keyword or read its opcode of -1.
const int kCommandTableSize = static_cast<int>(sizeof(kCommandTable) / sizeof(kCommandTable[0]));

// Scans the table in order and returns the first entry whose keyword is a prefix of the text. For
// "BGKEEP 3,X", "BG " fails at the 'K' (it needs a blank there), and "BGKEEP " matches. "GAMEINIT"
// is tested before "GAME", so it wins over it.
const CommandInfo& matchCommand(std::string_view upperText) {
  for (int i = 0; i < kCommandTableSize - 1; ++i)
    if (upperText.starts_with(kCommandTable[i].keyword)) return kCommandTable[i];
  // With no match the end entry is returned, so callers can recognise "no command" by its opcode
  // of -1 instead of a null pointer.
  return kCommandTable[kCommandTableSize - 1];
}

namespace {

// Layouts of records that come from line kinds. The index enters these before any command entry,
// so they keep their opcode even if a command used the same number.
const RecordInfo kLineRecords[] = {
    {kOpNop, "", "NOP"},
    {kOpMessage, "s", "MESSAGE"},
    {kOpComment, "s", "COMMENT"},
    {kOpEmptyLine, "", "EMPTY"},
    {kOpPageWait, "", "PAGEWAIT"},
    {kOpClickWait, "", "CLICKWAIT"},
    {kOpAssign, "c", "ASSIGN"},
    {kOpLabel, "b", "LABEL"},
    {kOpBlockOpen, "bu", "BLOCK_OPEN"},
    {kOpBlockClose, "bu", "BLOCK_CLOSE"},
    {kOpChoiceItem, "sc", "ITEM"},
    {kOpSpeakerStored, "b", "SPEAKER_NAME"},
    {kOpSpeaker, "s", "SPEAKER"},
    {kOpUnknownCommand, "s", "UNKNOWN"},
    {kOpSelect, "vH", "SELECT"},
    {kOpClickMap, "sH", "CLICKMAP"},
    {kOpSwitch, "H", "SWITCH"},
};

// Built once: for every opcode the command entries that use it.
struct OpcodeIndex {
  // The layout and name reported for each opcode: the line record, or else the first command entry
  // that uses the opcode.
  RecordInfo records[256];
  // Table index of the first command entry with this opcode, or -1 for line-level and unused
  // opcodes. recordInfo starts its variant search here.
  int firstEntry[256];
  // Whether any record uses the opcode. recordInfo answers nullptr for the others.
  bool known[256] = {};
  // Built once in the constructor and never changed afterwards, so pointers that recordInfo hands
  // out stay valid for the whole run.
  std::vector<RecordInfo> perEntry;  // one per command table entry
  OpcodeIndex() {
    for (int i = 0; i < kCommandTableSize; ++i)
      perEntry.push_back({kCommandTable[i].opcode, kCommandTable[i].layout, kCommandTable[i].name});
    for (int i = 0; i < 256; ++i) firstEntry[i] = -1;
    for (const RecordInfo& r : kLineRecords) {
      records[r.opcode] = r;
      known[r.opcode] = true;
    }
    // Stops before the end entry, whose opcode of -1 would index records[-1].
    for (int i = 0; i < kCommandTableSize - 1; ++i) {
      const CommandInfo& c = kCommandTable[i];
      // Later entries that share an opcode keep the first entry's layout and name here. Opcode 19
      // is listed as "CLRS", never "CLRB", and 31 as "END", not "RETURN".
      if (known[c.opcode]) continue;
      records[c.opcode] = {c.opcode, c.layout, c.name};
      firstEntry[c.opcode] = i;
      known[c.opcode] = true;
    }
  }
};

// A function-local static: built on the first lookup, and initialised only once even with
// concurrent callers.
const OpcodeIndex& opcodeIndex() {
  static const OpcodeIndex index;
  return index;
}

}  // namespace

// Example: recordInfo(61, 1) starts at OBJ_IN's index and finds OBJ_OUT by its variant.
// recordInfo(61, -1) gives records[61], that is OBJ_IN. recordInfo(26, 7) matches no variant and
// falls back to JMP.
const RecordInfo* recordInfo(int opcode, int variant) {
  if (opcode < 0 || opcode > 255) return nullptr;
  const OpcodeIndex& ix = opcodeIndex();
  if (!ix.known[opcode]) return nullptr;
  int first = ix.firstEntry[opcode];
  // Line-level opcodes have first == -1, so any variant given for them is ignored.
  if (first >= 0 && variant >= 0) {
    // Commands sharing an opcode and told apart by their first byte (JMP/CHAIN, OBJ_IN...).
    for (int i = first; i < kCommandTableSize - 1; ++i) {
      const CommandInfo& c = kCommandTable[i];
      if (c.opcode == opcode && c.variant == variant) return &ix.perEntry[static_cast<size_t>(i)];
    }
  }
  return &ix.records[opcode];
}

}  // namespace velt::script
