// The script compiler: line preparation, line kinds, blocks, choice blocks and commands.
#include "compiler/compiler.h"

#include <algorithm>
#include <cstring>

#include "core/report.h"
#include "kit/encoding.h"
#include "script/commands.h"
#include "script/expression.h"
#include "compiler/image_writer.h"
#include "script/slot.h"

namespace velt::compiler {

using namespace velt::script;

// This is the one shared compiler state, which every function below reads and writes. resetPass
// clears its per-script parts at the start of each compileSource, while global definitions and
// reportCount survive until resetCompiler replaces the whole object.
Compiler compiler;

namespace {

// Report texts, written here in UTF-8 and handed on as CP932.
using Text = CompileProblem;
constexpr Text kTextSyntax = kProblemSyntax, kTextBadParameter = kProblemBadParameter,
               kTextDuplicateLabel = kProblemDuplicateLabel,
               kTextTooManyLabels = kProblemTooManyLabels, kTextNestTooDeep = kProblemNestTooDeep,
               kTextBadBlocks = kProblemBadBlocks, kTextTooLong = kProblemTooLong,
               kTextOutOfRange = kProblemOutOfRange, kTextCodeTooBig = kProblemCodeTooBig,
               kTextTooManyStrings = kProblemTooManyStrings;
constexpr int kTextCount = kProblemCount;

// Maps a problem id to its report text. The UTF-8 table is converted to CP932 once, on the first
// call, and kept in a static array, so the returned reference stays valid for the rest of the run.
// Ids index kUtf8 directly, so its order must follow the CompileProblem values.
const std::string& text(Text t) {
  static const char* const kUtf8[kTextCount] = {
      "Syntax: ",
      "パラメータ不正",
      "重複定義",
      "ラベル数が256超",
      "ブロックネストが10段を超えた。",
      "ブロック { } がおかしい。",
      "コマンドが長すぎる",
      "変数範囲外 ",
      "code area over 60000 bytes: the script must be split",
      "more than 65535 strings: the script must be split",
  };
  static std::string converted[kTextCount];
  static bool ready = false;
  if (!ready) {
    for (int i = 0; i < kTextCount; ++i) converted[i] = kit::toCp932(kUtf8[i]);
    ready = true;
  }
  return converted[t];
}

// Every report passes through here so that reportCount counts it. compileSource itself returns
// false only for its two size limits, not because something was reported.
void report(const std::string& message) {
  ++compiler.reportCount;
  reportError(kReportCompile, message);
}

// The line number as reports show it (1-based, as editors count).
std::string lineText() { return std::to_string(compiler.currentLine + 1); }

// CP932 double-byte characters used by the line rules.
constexpr std::string_view kCircle = "\x81\x9C";       // ●
constexpr std::string_view kOpenBracket = "\x81\x79";  // 【
constexpr std::string_view kCloseBracket = "\x81\x7A"; // 】
constexpr std::string_view kYen = "\x81\x8F";          // ￥
constexpr std::string_view kWideDollar = "\x81\x90";   // ＄

// The cast keeps bytes of 0x80 and above positive where char is signed, so the lead-byte test sees
// the real byte value.
bool isLead(char c) { return kit::isLeadByte(static_cast<unsigned char>(c)); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// find() that only matches at character starts, so the second byte of a double-byte
// character is never taken for an ASCII mark.
size_t findChar(std::string_view s, std::string_view needle, size_t from = 0) {
  for (size_t i = 0; i < s.size();) {
    if (i >= from && s.substr(i, needle.size()) == needle) return i;
    // A lead byte in the last position steps past the end, which ends the loop without reading
    // beyond the view.
    i += isLead(s[i]) ? 2 : 1;
  }
  return std::string_view::npos;
}

// Works on bytes, not characters: each byte of s that appears anywhere in chars is dropped.
std::string withoutChars(std::string_view s, std::string_view chars) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (chars.find(c) == std::string_view::npos) out.push_back(c);
  return out;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// ---- code emission ----

void emit8(int v) { compiler.code.push_back(static_cast<uint8_t>(v & 0xFF)); }
// Writes little-endian: 0x1234 is written as 0x34 then 0x12. Bits above 16 are lost, so -1 becomes
// 0xFF 0xFF.
void emit16(int v) {
  emit8(v);
  emit8(v >> 8);
}
// Writes the low half first, so all 32 bits come out little-endian; -2 gives FE FF FF FF.
void emit32(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  emit16(static_cast<int>(u & 0xFFFF));
  emit16(static_cast<int>(u >> 16));
}
int codePos() { return static_cast<int>(compiler.code.size()); }
// Overwrites two bytes that were already emitted. A position whose two bytes do not both lie
// inside the code is ignored without a report.
void patch16(int at, int v) {
  if (at < 0 || at + 1 >= codePos()) return;
  compiler.code[static_cast<size_t>(at)] = static_cast<uint8_t>(v & 0xFF);
  compiler.code[static_cast<size_t>(at) + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Each record is a 16-bit source line number, a one-byte payload length and the payload. The
// length byte's position and the payload start are kept in the shared state so endRecord can fill
// in the length; calling beginRecord again before endRecord overwrites them.
void beginRecord() {
  emit16(compiler.currentLine);
  compiler.recordLengthPos = codePos();
  emit8(0);
  compiler.payloadStart = codePos();
}

// The length counts payload bytes only, not the three header bytes. An IF with an "@" or "!" tail
// closes its first record early and opens a second one, which the later call in compileLine
// closes.
void endRecord() {
  int length = codePos() - compiler.payloadStart;
  if (length > 255) {
    // A length byte cannot hold it; keep the code walkable by turning the record into a
    // no-op rather than leaving a length that points into the middle of the payload.
    report(text(kTextTooLong));
    compiler.code.resize(static_cast<size_t>(compiler.payloadStart));
    // Patch slots inside the dropped payload would otherwise be written later by resolvePatches
    // into whatever code ends up at those positions.
    std::erase_if(compiler.pendingPatches,
                  [](const PendingPatch& p) { return p.slot >= compiler.payloadStart; });
    emit8(kOpNop);
    length = 1;
  }
  compiler.code[static_cast<size_t>(compiler.recordLengthPos)] = static_cast<uint8_t>(length);
}

// ---- strings and labels ----

// Looks a text up ignoring letter case; appends it when new. Empty texts are -1.
int stringRef(std::string_view s) {
  if (size_t z = s.find('\0'); z != std::string_view::npos) s = s.substr(0, z);
  if (s.empty()) return -1;
  std::string key = kit::upperCp932(s);
  auto it = compiler.stringIndex.find(key);
  if (it != compiler.stringIndex.end()) return it->second;
  int index = static_cast<int>(compiler.strings.size());
  compiler.strings.emplace_back(s);
  compiler.stringIndex.emplace(std::move(key), index);
  return index;
}

// Always a new entry (SETNAME, CLICKMAP, rule lines).
int appendString(std::string_view s) {
  if (size_t z = s.find('\0'); z != std::string_view::npos) s = s.substr(0, z);
  // Does no lookup, so the same text twice yields two entries. Unlike stringRef, an empty text
  // gets a real index; compileRuleLine uses this to store empty dictionary lines.
  int index = static_cast<int>(compiler.strings.size());
  compiler.strings.emplace_back(s);
  compiler.stringIndex.emplace(kit::upperCp932(s), index);  // keeps an earlier entry
  return index;
}

// Names, comments and speaker names are stored upper-cased.
int nameRef(std::string_view s) { return stringRef(kit::upperCp932(s)); }

// The expression that is always true (V0 = V0).
void emitAlwaysTrue() {
  static const uint8_t kTrue[] = {0, 0, 245, 0, 0, kExprEnd};
  compiler.code.insert(compiler.code.end(), std::begin(kTrue), std::end(kTrue));
}

// The expression bytes go straight into the current record's payload, so they count toward its
// 255-byte limit.
void emitExpression(std::string_view source) { compileExpression(source, compiler.code); }

// ---- rule files ----

constexpr std::string_view kSectionLines[] = {"#RULE_SPR2", "#RULE_BG2",     "#RULE_SPR",
                                              "#RULE_BG",   "#RULE_MAP_OLD", "#RULE_ETC",
                                              "#RULE_VIEWER", "#RULE_DIC"};

// Only an exact whole-line match counts, with no trimming and no case folding, so neither
// "#rule_bg" nor "#RULE_BG " is a section line.
bool isSectionLine(std::string_view line) {
  return std::find(std::begin(kSectionLines), std::end(kSectionLines), line) !=
         std::end(kSectionLines);
}

// Once a section line is seen, ruleSection stays set until resetPass, so every later line of the
// script is a rule line that produces strings but no code records. Each stored line is
// upper-cased, has its tabs removed and its ";;" or "//" tail cut; "abc\tdef;;note" becomes
// "ABCDEF". Lines starting with ';', and lines left empty after cutting, are not stored, except
// blank lines in a dictionary section.
void compileRuleLine(const std::string& raw) {
  if (isSectionLine(raw)) {
    compiler.ruleSection = true;
    // A later section line other than "#RULE_DIC" turns dictionary mode off again.
    compiler.dictionarySection = raw == "#RULE_DIC";
  }
  if (raw.empty()) {
    // Inside "#RULE_DIC" an empty line still takes a string entry, so empty lines count as entries
    // there.
    if (compiler.dictionarySection) appendString("");
    return;
  }
  if (raw[0] == ';') return;
  std::string s = withoutChars(kit::upperCp932(raw), "\t");
  if (size_t p = s.find(";;"); p != std::string::npos) s.resize(p);
  if (size_t p = s.find("//"); p != std::string::npos) s.resize(p);
  if (!s.empty()) appendString(s);
}

// ---- line preparation ----

std::string substituteDefinitions(const std::string& raw) {
  std::string s = raw;
  auto apply = [&s](const std::vector<std::string>& names, const std::vector<std::string>& values) {
    for (size_t d = 0; d < names.size(); ++d) {
      size_t p = s.find(names[d]);
      if (p != std::string::npos) s.replace(p, names[d].size(), values[d]);
    }
  };
  apply(compiler.globalNames, compiler.globalValues);
  apply(compiler.localNames, compiler.localValues);
  return s;
}

// Blanks and tabs in front, comments, "●" items and 【name】 lines. Empty: an empty line.
std::string prepareLine(std::string s) {
  size_t a = s.find_first_not_of(' ');
  s.erase(0, a == std::string::npos ? s.size() : a);
  a = s.find_first_not_of('\t');
  s.erase(0, a == std::string::npos ? s.size() : a);
  // The result is empty, so compilePrepared treats a whole-line comment like an empty line; in
  // text wait mode 2, right after a message, that becomes a page wait.
  if (s.starts_with("//")) return {};
  if (s.empty()) return s;
  // The search starts at 1, so a line beginning with ";;" is kept whole and is later compiled as a
  // ';' comment line.
  if (size_t p = s.find(";;", 1); p != std::string::npos) s.resize(p);
  // The "//" of a web address ("https://...") on a WEB line does not start a comment.
  const bool web = (s[0] == '@' || s[0] == '*') && kit::upperCp932(s.substr(1, 4)) == "WEB ";
  for (size_t p = s.find("//", 1); p != std::string::npos; p = s.find("//", p + 2)) {
    if (web && s[p - 1] == ':') continue;
    s.resize(p);
    break;
  }
  // A line starting with "●" becomes a '<' choice item line.
  if (s.starts_with(kCircle)) s.replace(0, kCircle.size(), "<");
  if (compiler.options.nameBracketMode != 0 && s.starts_with(kOpenBracket)) {
    // Mode 1 keeps only the text between the brackets: "【Name】text" becomes ">Name", and anything
    // after "】" is dropped. Without a closing bracket, the whole rest is the name. Any other
    // non-zero mode puts ">" in front of the unchanged line, brackets included.
    if (compiler.options.nameBracketMode == 1) {
      std::string name = s.substr(kOpenBracket.size());
      if (size_t p = findChar(name, kCloseBracket); p != std::string::npos) name.resize(p);
      s = ">" + name;
    } else {
      s = ">" + s;
    }
  }
  return s;
}

// ---- parameters ----

struct Params {
  std::string text;  // blanks and tabs deleted
  // These are views into text, so text must not change after splitFields. A copied Params still
  // points into the original's text and must be split again before its fields are used.
  std::vector<std::string_view> fields;
  // A missing field reads as an empty view, so num() of it is readNumber("") and gives 0.
  std::string_view f(int n) const {
    return n >= 0 && n < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(n)]
                                                         : std::string_view{};
  }
  bool has(int n) const { return n >= 0 && n < static_cast<int>(fields.size()); }
  int num(int n) const { return readNumber(f(n)); }
};

// Commas and colons both separate fields, and every separator starts a new field. "A,,B:C" gives
// "A", "", "B" and "C", and an empty text gives one empty field.
void splitFields(Params& p) {
  p.fields.clear();
  std::string_view s = p.text;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ',' || s[i] == ':') {
      p.fields.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
}

// ---- keyword commands ----

void compileCommandText(const std::string& line);

// The IF tail: "@command" or "!assignment" on the same line becomes a second record.
void compileIfTail(const std::string& line, const Params& p) {
  // p.text is upper-cased and blank-free, so the tail is detected there, but an "@" command is cut
  // from the original line, searching from 1 to skip the IF line's own "@" or "*". An "@" tail
  // takes precedence over "!". Either tail becomes a second record under the same line number,
  // which compileLine closes.
  if (p.text.find('@') != std::string::npos) {
    size_t at = findChar(line, "@", 1);
    if (at == std::string::npos) return;  // the "@" was inside a double-byte character
    endRecord();
    beginRecord();
    compileCommandText(line.substr(at));
  } else if (size_t bang = p.text.find('!'); bang != std::string::npos) {
    endRecord();
    beginRecord();
    emit8(kOpAssign);
    emitExpression(std::string_view(p.text).substr(bang + 1));
  }
}

// Writes an optional variant byte (omitted when negative), the slot from field 0 as a byte, then
// fields 1 to 4 as 16-bit values; missing fields are 0.
void emitObjectLike(int variant, const Params& p) {
  if (variant >= 0) emit8(variant);
  emit8(p.num(0));
  for (int k = 1; k <= 4; ++k) emit16(p.num(k));
}

void emitSlotOrNone(const Params& p) {
  // A negative slot such as -1 ("all") is written as 255.
  int v = p.num(0);
  emit8(v < 0 ? 255 : v);
}

void compileKeyword(const CommandInfo& c, const Params& p, const std::string& rawParams,
                    const std::string& line) {
  // Each case writes the opcode byte and then its own payload. Payload fields come from p, which
  // is upper-cased and has its blanks removed.
  const int op = c.opcode;
  const std::string_view whole = p.text;
  // A command without a payload of its own still needs an opcode byte.
  auto nothing = [] { emit8(kOpNop); };
  switch (op) {
    case 16:  // BG, GRA
    case 17:  // BGKEEP
      // An empty name is reported, and the record holds a no-op instead of a BG without a name.
      if (p.f(0).empty()) {
        report(text(kTextBadParameter));
        nothing();
        return;
      }
      emit8(op);
      emit8(readSpeed(p.f(1), 1));
      emit16(nameRef(p.f(0)));
      return;
    case 18: {  // SPR
      int speed = 1;
      std::vector<int> names;
      // Reads up to six fields. A field starting with a digit is the speed, with a later one
      // overriding an earlier one; every other field, including "-" and empty ones, is a name.
      // "A,-,,5" gives the names A, "-" and -1 (the empty one), with speed 5.
      for (int k = 0; k < 6 && p.has(k); ++k) {
        std::string_view f = p.f(k);
        if (!f.empty() && isDigit(f[0]))
          speed = readSpeed(f, 1);
        else
          names.push_back(nameRef(f));
      }
      emit8(op);
      emit8(speed);
      emit8(static_cast<int>(names.size()));
      for (int n : names) emit16(n);
      return;
    }
    case 19: emit8(op); emit8(readSpeed(p.f(0), 1)); return;       // CLRS, CLRB
    // These take the whole parameter text as one name, commas included, so "A,B" is stored as the
    // single string "A,B".
    case 20: case 27: case 28: case 44: case 46: case 47: case 65: case 77: case 106:
    case 108: case 110:  // whole text as a name
      emit8(op);
      emit16(nameRef(whole));
      return;
    case 21: case 90: case 96: emit8(op); emit16(nameRef(p.f(0))); return;  // SE, MULTI, SAVE_THMB
    case 22: case 109: emit8(op); emit16(nameRef(p.f(0))); emit8(p.num(1)); return;
    case 23: case 45: case 48: case 51: case 55: case 74: case 92:
      emit8(op); emit8(p.num(0)); return;
    case 30:  // ELSE
      // blockKind at the current depth is what the next "{" at this depth records, so ELSE, IF and
      // LOOP set it before their block opens.
      compiler.blockKind[static_cast<size_t>(compiler.blockDepth)] = kBlockConditional;
      emit8(op);
      return;
    case 24: case 31: case 32: case 40: case 49: case 50: case 54: case 67: case 72:
    case 78: case 83: case 84: case 89: case 107:
      emit8(op);
      return;
    case 25: case 36: case 37: case 38: case 95: emit8(op); emit16(p.num(0)); return;
    // The variant byte tells JMP from CHAIN. "SCRIPT:LABEL" stays one string because whole is used
    // rather than the fields.
    case 26: emit8(op); emit8(c.variant); emit16(nameRef(whole)); return;  // JMP, CHAIN
    case 29:  // IF
      compiler.blockKind[static_cast<size_t>(compiler.blockDepth)] = kBlockConditional;
      emit8(op);
      emitExpression(whole);
      compileIfTail(line, p);
      return;
    case 35: emit8(op); emit8(p.num(0)); emit16(p.num(1)); emit16(p.num(2)); return;
    case 39: {  // UNTIL
      std::string_view f = p.f(0);
      emit8(op);
      // Any other field, an empty one included, gives 0, which waits for either sound.
      emit8(f == "CV" ? 1 : f == "SE" ? 2 : 0);
      return;
    }
    case 41:  // LOOP
      compiler.blockKind[static_cast<size_t>(compiler.blockDepth)] = kBlockLoop;
      // recordLengthPos - 2 is the start of this LOOP record, its line-number field. The closing
      // "}" therefore points back at the LOOP itself, so its condition is tested again on each
      // round.
      compiler.loopStart[static_cast<size_t>(compiler.blockDepth)] = compiler.recordLengthPos - 2;
      emit8(op);
      if (whole.empty())
        emitAlwaysTrue();
      else
        emitExpression(whole);
      return;
    case 43: {  // BRING
      int mode = 1;
      std::vector<int> values;
      // Reads at most four fields. FAST and SLOW set the mode (0 and 2; otherwise 1) and are not
      // counted as values; each value is written as one byte.
      for (int k = 0; k < 4 && p.has(k); ++k) {
        std::string_view f = p.f(k);
        if (f == "FAST")
          mode = 0;
        else if (f == "SLOW")
          mode = 2;
        else
          values.push_back(readNumber(f));
      }
      emit8(op);
      emit8(mode);
      emit8(static_cast<int>(values.size()));
      for (int v : values) emit8(v);
      return;
    }
    // Uses appendString, not stringRef, so every SETNAME gets its own string entry even when the
    // text repeats.
    case 53: emit8(op); emit16(appendString(p.f(0))); emit8(p.num(1)); return;  // SETNAME
    case 56: emit8(op); emit8(readSpeed(p.f(1), 1)); emit16(nameRef(p.f(0))); return;  // OVR
    case 57: {  // WATCH
      emit8(op);
      // 255 and 254 stand for ON and OFF. Anything else is a watch index byte followed by the
      // variable code of field 1.
      if (p.f(0) == "ON") {
        emit8(255);
      } else if (p.f(0) == "OFF") {
        emit8(254);
      } else {
        emit8(p.num(0));
        emit16(parseVariableReference(p.f(1)));
      }
      return;
    }
    case 59:  // OBJ_SET
      emit8(op); emit8(p.num(0)); emit16(nameRef(p.f(1)));
      emit16(p.num(2)); emit16(p.num(3)); emit8(p.num(4));
      return;
    case 60: case 88: emit8(op); emitSlotOrNone(p); return;  // OBJ_DEL, DEL_CHAR
    case 61: emit8(op); emitObjectLike(c.variant, p); return;  // OBJ_IN, OBJ_OUT, OBJ_MOV
    case 66: case 68: case 69: emit8(op); emit8(readNumber(whole)); return;
    // rawParams is taken before upper-casing, so the address keeps its letter case, though blanks
    // and tabs are still removed.
    case 70: emit8(op); emit16(stringRef(rawParams)); return;  // WEB keeps its letter case
    case 71: {  // FACE: the speed only when f1 is a number; no large-value rule
      std::string_view f = p.f(1);
      emit8(op);
      emit8(!f.empty() && isDigit(f[0]) ? readNumber(f) : 1);
      emit16(nameRef(p.f(0)));
      return;
    }
    case 73: {  // OBJ
      // Always writes three to six variable codes. Missing fields up to the third read as empty
      // and give -1; fields past the sixth are ignored.
      int n = std::clamp(static_cast<int>(p.fields.size()), 3, 6);
      emit8(op);
      emit8(n);
      for (int k = 0; k < n; ++k) emit16(parseVariableReference(p.f(k)));
      return;
    }
    case 75: {  // SCROLL
      emit8(op);
      emit16(nameRef(p.f(0)));
      emit8(p.num(1));
      emit8(p.f(2).empty() ? 1 : p.num(2));
      return;
    }
    case 76: {  // ROLLMODE
      int f2 = p.num(2);
      // Field 2 is written twice: as 16 bits, then as a byte that becomes 40 when the field is 0.
      // "1,2,0" writes 1, then 2 and 0 as 16-bit values, then 40.
      emit8(op); emit8(p.num(0)); emit16(p.num(1)); emit16(f2); emit8(f2 == 0 ? 40 : f2);
      return;
    }
    // Unlike the other speeds, an empty UPDATE speed gives 0, not 1.
    case 79: emit8(op); emit8(readSpeed(p.f(0), 0)); return;  // UPDATE
    case 80: case 81: case 82: case 85:  // IN_SPR, OUT_SPR, MOV_SPR, POS_SPR
      emit8(op); emit8(p.num(0)); emit16(p.num(1)); emit16(p.num(2)); emit16(p.num(3));
      return;
    case 86: emit8(op); emit16(p.num(0)); emit16(nameRef(p.f(1))); return;  // MFADE
    case 87:  // CHAR
      emit8(op); emit8(p.num(0)); emit16(nameRef(p.f(1))); emit16(p.num(2)); emit16(p.num(3));
      return;
    case 91:  // CHG_TW
      emit8(op);
      emit16(nameRef(p.f(0)));
      for (int k = 1; k <= 10; ++k) emit16(p.num(k));
      return;
    case 93: emit8(op); emit8(p.num(0)); emit8(p.num(1)); return;
    case 94: emit8(op); emit8(p.num(0)); emit16(p.num(1)); emit16(p.num(2)); return;
    case 97: emit8(op); emit16(p.num(0)); emit8(p.num(1)); return;  // LPSEFO
    case 99: emit8(op); for (int k = 0; k < 4; ++k) emit16(p.num(k)); return;  // BGZOOM
    case 100: emit8(op); emit16(nameRef(p.f(0))); emit16(p.num(1)); emit8(p.num(2)); return;
    case 101: emit8(op); emit16(nameRef(p.f(0))); emit16(p.num(1)); return;
    // Writes two 32-bit values after a byte; this is the only case that uses emit32.
    case 102: emit8(op); emit8(p.num(0)); emit32(p.num(1)); emit32(p.num(2)); return;
    case 103: emit8(op); emit8(p.num(0)); emit16(nameRef(p.f(1))); emit16(nameRef(p.f(2))); return;
    case 104: {  // SET_SPR
      emit8(op);
      // The text "R" on its own is the reset, written as mode 3 with no count and no values.
      if (p.text == "R") {
        emit8(3);
        return;
      }
      int mode = 0, first = 0;
      std::string_view f0 = p.f(0);
      // A leading A, X or Y is a mode only when more fields follow: mode 2 for A, 1 for Y, and 0
      // for X, which is the same as no prefix. Up to five values follow, and an empty field is
      // written as 32767. "Y,10,,30" gives mode 1, count 3, then 10, 32767 and 30.
      if (p.fields.size() > 1 && (f0 == "A" || f0 == "X" || f0 == "Y")) {
        mode = f0 == "A" ? 2 : f0 == "Y" ? 1 : 0;
        first = 1;
      }
      std::vector<int> values;
      for (int k = first; k < first + 5 && p.has(k); ++k)
        values.push_back(p.f(k).empty() ? 32767 : p.num(k));
      emit8(mode);
      emit8(static_cast<int>(values.size()));
      for (int v : values) emit16(v);
      return;
    }
    case 105: {  // BG_ANIM
      std::string_view name = p.f(0);
      // A leading "!" means play once: the last byte is 0 with it and 1 without it.
      bool bang = name.starts_with('!');
      if (bang) name.remove_prefix(1);
      emit8(op); emit16(nameRef(name)); emit8(readSpeed(p.f(1), 1)); emit8(bang ? 0 : 1);
      return;
    }
    default:
      // Every table entry has a case above; the choice headers never come here.
      emit8(kOpNop);
      return;
  }
}

// ---- choice headers ----

void compileChoiceHeader(int opcode, std::string_view rest) {
  // Writes the header opcode, its parameter, an item count byte, one 16-bit offset per item and a
  // 16-bit end offset. The offsets are not known yet: each is a pending patch tied to a source
  // line, filled by resolvePatches when that line starts compiling.
  const int depth = compiler.blockDepth;
  compiler.blockKind[static_cast<size_t>(depth)] = kBlockPlain;
  // One separator character, then the header's own parameter.
  std::string_view param = rest.empty() ? rest : trimBlanks(rest.substr(1));
  switch (opcode) {
    case kOpCjmp:
      emit8(opcode);
      // Without a parameter, CJMP reads variable S6.
      emit16(parseVariableReference(param.empty() ? std::string_view("S6") : param));
      break;
    case kOpSelect:
      // The choices appear under the message without a click.
      if (compiler.pageWaitState == 2 && compiler.pageWaitPos >= 0)
        compiler.code[static_cast<size_t>(compiler.pageWaitPos)] = kOpNop;
      // State 2 exists only while the line right after a message compiles, so the wait is removed
      // only when the header directly follows that message.
      compiler.pageWaitState = 0;
      emit8(opcode);
      // -1 marks that no variable was given.
      emit16(param.empty() ? -1 : parseVariableReference(param));
      break;
    case kOpSwitch:
      emit8(opcode);
      break;
    case kOpClickMap:
      emit8(opcode);
      emit16(appendString(param));
      break;
  }
  const int countPos = codePos();
  emit8(0);

  // Look ahead in the raw lines for the items of the block that opens next.
  const auto& lines = *compiler.lines;
  // d tracks the brace depth over the raw lines, which have their tabs removed but no definitions
  // substituted. The next non-empty line must open the block; otherwise d is still at the header's
  // depth after that line, and the scan ends with no items. Only items directly inside the block
  // count, not items of nested blocks.
  int d = depth;
  int count = 0;
  int endLine = static_cast<int>(lines.size());
  for (size_t j = static_cast<size_t>(compiler.currentLine) + 1; j < lines.size(); ++j) {
    std::string t = withoutChars(lines[j], "\t");
    if (t.empty()) continue;
    char c = t.starts_with(kCircle) ? '<' : t[0];
    if (c == '<' && d == depth + 1) {
      // The slot is filled when line j begins compiling, with the code position of that line's
      // record, which comes after any automatic page wait record placed before it.
      compiler.pendingPatches.push_back({static_cast<int>(j), codePos()});
      emit16(0);
      ++count;
    } else if (c == '{') {
      ++d;
    } else if (c == '}') {
      --d;
    }
    if (d <= depth) {
      // endLine is the "}" that closes the block, so the end offset points at the closing record.
      // If the block never closes, endLine is one past the last line, which never compiles, and
      // the offset stays 0.
      endLine = static_cast<int>(j);
      break;
    }
  }
  // The count is written after the scan because items are counted while their slots are emitted.
  compiler.code[static_cast<size_t>(countPos)] = static_cast<uint8_t>(count);
  compiler.pendingPatches.push_back({endLine, codePos()});
  emit16(0);
}

// A command line from its "@" or "*" on.
void compileCommandText(const std::string& line) {
  // Headers are matched as prefixes of the upper-cased text before the command table is consulted.
  // CJMP therefore never reaches compileKeyword, and any text starting with one of these words is
  // treated as that header.
  std::string body = line.substr(1);
  std::string upper = kit::upperCp932(body);
  static const struct {
    std::string_view word;
    int opcode;
  } kHeaders[] = {{"SELECT", kOpSelect}, {"CLICKMAP", kOpClickMap}, {"SWITCH", kOpSwitch},
                  {"CJMP", kOpCjmp}};
  for (const auto& h : kHeaders) {
    if (upper.starts_with(h.word)) {
      compileChoiceHeader(h.opcode, std::string_view(upper).substr(h.word.size()));
      return;
    }
  }

  std::string noTabs = withoutChars(body, "\t");
  std::string command = kit::upperCp932(noTabs);
  const CommandInfo& c = matchCommand(command);
  // An unknown command is reported but still leaves a record holding its upper-cased text.
  if (c.opcode < 0) {
    report(text(kTextSyntax) + command);
    emit8(kOpUnknownCommand);
    emit16(stringRef(command));
    return;
  }
  // The table keyword, trailing blank included, is cut off by its length, so the parameters start
  // right after it; their blanks and tabs are then removed.
  size_t kw = std::strlen(c.keyword);
  Params p;
  p.text = withoutChars(std::string_view(command).substr(kw), " \t");
  splitFields(p);
  std::string rawParams = withoutChars(std::string_view(noTabs).substr(kw), " \t");
  compileKeyword(c, p, rawParams, line);
}

// ---- line kinds ----

void compileMessage(std::string s) {
  // A trailing "\" or "￥" asks for no page wait after this line.
  size_t last = std::string::npos;
  // Walking character by character finds where the last character starts, so a double-byte
  // character whose second byte is '\\' is not mistaken for a trailing backslash.
  for (size_t i = 0; i < s.size(); i += isLead(s[i]) ? 2 : 1) last = i;
  bool keepGoing = false;
  if (last != std::string::npos) {
    if (s[last] == '\\' && last + 1 == s.size()) {
      s.resize(last);
      keepGoing = true;
    } else if (std::string_view(s).substr(last) == kYen) {
      s.resize(last);
      keepGoing = true;
    }
  }
  emit8(kOpMessage);
  emit16(stringRef(s));
  // State 1 makes compileLine emit an automatic page wait record before the next line.
  compiler.pageWaitState = keepGoing ? 0 : 1;
}

void compileSpeaker(std::string_view rest) {
  // "$0" to "$3", in ASCII or full-width form, select a stored speaker by number. Anything else,
  // "$4" included, is stored as an upper-cased speaker name.
  for (int n = 0; n < 4; ++n) {
    std::string ascii = "$" + std::to_string(n);
    std::string wide = std::string(kWideDollar) + "\x82" + static_cast<char>(0x4F + n);  // ＄０..
    if (rest == ascii || rest == wide) {
      emit8(kOpSpeakerStored);
      emit8(n);
      return;
    }
  }
  emit8(kOpSpeaker);
  emit16(nameRef(rest));
}

void compileChoiceItem(std::string_view rest) {
  emit8(kOpChoiceItem);
  // For "(condition)text", the text after the first ")" is the item, and the whole rest,
  // parentheses and text included, is handed to the expression compiler. Without a ")" the item
  // text is empty and is stored as -1.
  if (rest.starts_with('(')) {
    size_t close = findChar(rest, ")");
    std::string_view itemText = close == std::string_view::npos ? std::string_view{} : rest.substr(close + 1);
    emit16(stringRef(itemText));
    emitExpression(rest);
  } else {
    emit16(stringRef(rest));
    emitAlwaysTrue();
  }
}

void compileLabel(std::string_view rest) {
  std::string name = kit::upperCp932(rest);
  auto it = compiler.labelIndex.find(name);
  // A duplicate is reported but still gets a label record with the first number, and the first
  // definition keeps its offset.
  if (it != compiler.labelIndex.end()) {
    report(text(kTextDuplicateLabel) + name);
    emit8(kOpLabel);
    emit8(it->second);
    return;
  }
  if (compiler.labelNames.size() >= static_cast<size_t>(kMaxLabels)) {
    // No slot is left for it; a label record with a wrapped number would lie.
    report(text(kTextTooManyLabels) + name);
    emit8(kOpNop);
    return;
  }
  // Numbers follow definition order. The offset is the code position after this record's payload,
  // which is where the following record begins.
  int number = static_cast<int>(compiler.labelNames.size());
  emit8(kOpLabel);
  emit8(number);
  compiler.labelNames.push_back(name);
  compiler.labelOffsets.push_back(static_cast<uint16_t>(codePos()));
  compiler.labelIndex.emplace(name, number);
}

void compileBlockOpen() {
  int depth = compiler.blockDepth;
  // At the limit, the "{" is reported and becomes a no-op without changing the depth.
  if (depth >= kMaxBlockDepth) {
    report(text(kTextNestTooDeep) + lineText());
    emit8(kOpNop);
    return;
  }
  // The payload is the opcode, the block kind and a 16-bit forward offset that compileBlockClose
  // patches; blockStart is the position just after that offset.
  emit8(kOpBlockOpen);
  emit8(compiler.blockKind[static_cast<size_t>(depth)]);
  emit16(0);
  compiler.blockStart[static_cast<size_t>(depth)] = codePos();
  compiler.blockOpenLine[static_cast<size_t>(depth)] = compiler.currentLine;
  compiler.blockDepth = depth + 1;
}

void compileBlockClose() {
  if (compiler.blockDepth == 0) {
    report(text(kTextBadBlocks) + lineText());
    emit8(kOpNop);
    return;
  }
  auto depth = static_cast<size_t>(--compiler.blockDepth);
  int kind = compiler.blockKind[depth];
  emit8(kOpBlockClose);
  emit8(kind);
  // A loop closes back to its LOOP record; other blocks store blockStart, just past the opening
  // record's offset field. The opening record's offset then receives the position after this
  // closing record.
  emit16(kind == kBlockLoop ? compiler.loopStart[depth] : compiler.blockStart[depth]);
  patch16(compiler.blockStart[depth] - 2, codePos());
}

void compilePrepared(const std::string& s) {
  bool message = false;
  if (s.empty()) {
    // In text wait mode 2, an empty line right after a message line becomes a page wait.
    bool wait = compiler.options.textWaitMode == 2 && compiler.previousLineWasMessage;
    emit8(wait ? kOpPageWait : kOpEmptyLine);
  } else {
    switch (s[0]) {
      case '!':
        emit8(kOpAssign);
        emitExpression(std::string_view(s).substr(1));
        break;
      case '#':
        // A "#" line with a tab defines a local name (up to the tab) and value (after it) for
        // later lines. Either way the line is also kept, upper-cased, as a comment record.
        if (size_t tab = s.find('\t'); tab != std::string::npos) {
          compiler.localNames.push_back(s.substr(0, tab));
          compiler.localValues.push_back(s.substr(tab + 1));
        }
        emit8(kOpComment);
        emit16(nameRef(s));
        break;
      case '@':
      case '*':
        compileCommandText(s);
        break;
      case '/':
      case ';':
        emit8(kOpComment);
        emit16(nameRef(s));
        break;
      case ':': compileLabel(std::string_view(s).substr(1)); break;
      case '<': compileChoiceItem(std::string_view(s).substr(1)); break;
      case '=': emit8(kOpClickWait); break;
      case '>': compileSpeaker(std::string_view(s).substr(1)); break;
      case '\\': emit8(kOpPageWait); break;
      case '{': compileBlockOpen(); break;
      case '}': compileBlockClose(); break;
      default:
        compileMessage(s);
        message = true;
        break;
    }
  }
  // Only a message line sets this; any other line, an empty one included, clears it.
  compiler.previousLineWasMessage = message;
}

// Fills every patch waiting on this line with the current code position and then removes it.
// compileLine calls this before opening the line's own record, so the offsets point at that
// record.
void resolvePatches(int line) {
  auto& pending = compiler.pendingPatches;
  for (size_t k = 0; k < pending.size();) {
    if (pending[k].line == line) {
      patch16(pending[k].slot, codePos());
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      ++k;
    }
  }
}

void compileLine(int i) {
  const std::string& raw = (*compiler.lines)[static_cast<size_t>(i)];
  compiler.currentLine = i;
  // Rule lines skip definitions, page waits and patches, and write no record.
  if (compiler.ruleSection || isSectionLine(raw)) {
    compileRuleLine(raw);
    return;
  }
  std::string s = substituteDefinitions(raw);
  if (compiler.pageWaitState == 1) {
    // The automatic page wait of the message line before, under this line's number.
    beginRecord();
    // The position is remembered so that a SELECT on this line can turn the wait into a no-op.
    compiler.pageWaitPos = codePos();
    // Text wait mode 0 makes the wait real; other modes keep the record as a no-op.
    emit8(compiler.options.textWaitMode == 0 ? kOpPageWait : kOpNop);
    endRecord();
    compiler.pageWaitState = 2;
  }
  resolvePatches(i);
  beginRecord();
  std::string prepared = prepareLine(std::move(s));
  compilePrepared(prepared);
  endRecord();
  // preparedLines is optional; when it is set, it receives the prepared text of each compiled
  // line.
  if (compiler.preparedLines && static_cast<size_t>(i) < compiler.preparedLines->size())
    (*compiler.preparedLines)[static_cast<size_t>(i)] = std::move(prepared);
  // State 2 lasts for one line only.
  if (compiler.pageWaitState == 2) compiler.pageWaitState = 0;
}

// Global definitions and reportCount are left alone, so they carry over from one script to the
// next.
void resetPass() {
  compiler.localNames.clear();
  compiler.localValues.clear();
  compiler.code.clear();
  compiler.strings.clear();
  compiler.stringIndex.clear();
  compiler.labelNames.clear();
  compiler.labelOffsets.clear();
  compiler.labelIndex.clear();
  compiler.currentLine = 0;
  compiler.blockDepth = 0;
  // Block bookkeeping starts afresh for each script, so a script compiles to the same bytes
  // whichever script came before it.
  compiler.blockStart.fill(0);
  compiler.blockKind.fill(0);
  compiler.loopStart.fill(0);
  compiler.blockOpenLine.fill(0);
  compiler.pendingPatches.clear();
  compiler.recordLengthPos = 0;
  compiler.payloadStart = 0;
  compiler.pageWaitState = 0;
  compiler.pageWaitPos = -1;
  compiler.previousLineWasMessage = false;
  compiler.ruleSection = false;
  compiler.dictionarySection = false;
}

}  // namespace

const std::string& compileProblemText(CompileProblem problem) { return text(problem); }

// Replaces the whole state, global definitions and the report count included.
void resetCompiler() { compiler = Compiler{}; }

void loadGlobalDefinitions(std::string_view defText) {
  compiler.globalNames.clear();
  compiler.globalValues.clear();
  std::vector<std::string> lines = splitSourceLines(defText);
  // The first line of the definition text is skipped. Only later lines that start with "#" and
  // hold a tab are used, split at the first tab.
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    size_t tab = l.find('\t');
    if (!l.starts_with('#') || tab == std::string::npos) continue;
    compiler.globalNames.push_back(l.substr(0, tab));
    compiler.globalValues.push_back(l.substr(tab + 1));
  }
}

// CR, LF and CRLF each end one line, and a final terminator adds no empty line. "a\r\nb\n" gives
// "a" and "b", "a\n\nb" gives "a", "" and "b", and an empty text gives no lines.
std::vector<std::string> splitSourceLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool compileSource(std::string_view name, std::string_view source, const CompileOptions& options,
                   std::vector<uint8_t>& image) {
  resetPass();
  compiler.sourceName = std::string(name);
  compiler.options = options;
  std::vector<std::string> lines = splitSourceLines(source);
  // This is the line count before "@end" is appended, and it is what buildScriptImage receives.
  const int sourceLines = static_cast<int>(lines.size());
  // Scripts get a final "@end" line; rule files, whose first line starts with "#RULE", do not.
  if (lines.empty() || !lines[0].starts_with("#RULE")) lines.emplace_back("@end");
  // compiler.lines points at this local vector only during the call and is cleared before either
  // return below.
  compiler.lines = &lines;
  if (compiler.preparedLines) compiler.preparedLines->assign(lines.size(), std::string());

  const int count = static_cast<int>(lines.size());
  for (int i = 0; i < count; ++i) compileLine(i);
  // Each block still open is reported at the line that opened it, where the fix belongs.
  for (int d = 0; d < compiler.blockDepth; ++d) {
    compiler.currentLine = compiler.blockOpenLine[static_cast<size_t>(d)];
    report(text(kTextBadBlocks) + lineText());
  }
  compiler.code.push_back(0);  // the end mark
  compiler.lines = nullptr;

  // The size checks run after the whole script has compiled, and a failure leaves image unchanged.
  // Reported syntax problems do not stop the image from being built.
  if (compiler.code.size() > static_cast<size_t>(kCodeCapacity)) {
    report(text(kTextCodeTooBig));
    return false;
  }
  if (compiler.strings.size() > 65535) {
    report(text(kTextTooManyStrings));
    return false;
  }
  image = buildScriptImage(compiler.code, compiler.strings, compiler.labelOffsets,
                           compiler.labelNames, sourceLines);
  return true;
}

// Tries the whole text first. If it does not convert, each line is tried on its own and the index
// of the first failing one is returned; if no single line fails, the result is the line count.
// With utf8 true the text must convert from UTF-8 to CP932, otherwise from CP932 to UTF-8.
int findInvalidLine(std::string_view text, bool utf8) {
  std::string out;
  auto valid = [&](std::string_view part) {
    if (part.find('\0') != std::string_view::npos) return false;  // not a text file
    return utf8 ? kit::utf8ToCp932(part, out) : kit::cp932ToUtf8(part, out);
  };
  if (valid(text)) return -1;
  std::vector<std::string> lines = splitSourceLines(text);
  for (size_t i = 0; i < lines.size(); ++i)
    if (!valid(lines[i])) return static_cast<int>(i);
  return static_cast<int>(lines.size());
}

std::vector<EncodingProblem> findEncodingProblems(std::string_view source, bool utf8) {
  std::vector<EncodingProblem> problems;
  std::vector<std::string> lines = splitSourceLines(source);
  char buf[64];
  for (size_t li = 0; li < lines.size(); ++li) {
    std::string_view l = lines[li];
    int column = 1;
    std::string out;
    // column counts characters from 1, while i counts bytes. At most one problem is recorded per
    // line, because the scan of a line stops at the first one.
    for (size_t i = 0; i < l.size(); ++column) {
      auto c = static_cast<unsigned char>(l[i]);
      size_t n = 1;
      std::string what;
      if (c == 0) {
        what = "a NUL byte: this is not a text file";
      } else if (utf8) {
        // The UTF-8 length comes from the lead byte. Continuation bytes, and lead bytes 0xC0, 0xC1
        // and above 0xF4, give 0 and are reported as not UTF-8.
        n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool whole = n > 0 && i + n <= l.size();
        for (size_t k = 1; whole && k < n; ++k)
          whole = (static_cast<unsigned char>(l[i + k]) & 0xC0) == 0x80;
        std::string cp;
        if (!whole ||
            !kit::utf8ToCp932(l.substr(i, n), cp)) {
          if (!whole) {
            std::snprintf(buf, sizeof buf, "the byte 0x%02X is not UTF-8", c);
            what = buf;
            n = 1;
          } else {
            // Decode the code point to name it.
            uint32_t cpv = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
            // Starts from the lead byte's bits, then adds six bits per continuation byte: E2 82 AC
            // gives 0x2, then 0x82, then 0x20AC.
            for (size_t k = 1; k < n; ++k) cpv = cpv << 6 | (static_cast<unsigned char>(l[i + k]) & 0x3F);
            std::snprintf(buf, sizeof buf, "\" (U+%04X) has no Shift-JIS form", cpv);
            what = "the character \"" + std::string(l.substr(i, n)) + buf;
          }
        }
      } else {
        // A lead byte cut off by the end of the line counts as an invalid byte.
        n = kit::isLeadByte(c) ? 2 : 1;
        if (i + n > l.size() || !kit::cp932ToUtf8(l.substr(i, n), out)) {
          std::snprintf(buf, sizeof buf, "the byte 0x%02X is not Shift-JIS", c);
          what = buf;
          n = 1;
        }
      }
      if (!what.empty()) {
        problems.push_back({static_cast<int>(li), column, what});
        break;
      }
      i += n;
    }
  }
  return problems;
}

// ---- number and variable readers ----

std::string_view paramField(std::string_view params, int n, bool* exists) {
  // Splits exactly as splitFields does: in "A,B:C", field 2 is "C". An index past the last field
  // gives an empty view, with *exists set to false.
  size_t start = 0;
  int index = 0;
  for (size_t i = 0; i <= params.size(); ++i) {
    if (i == params.size() || params[i] == ',' || params[i] == ':') {
      if (index == n) {
        if (exists) *exists = true;
        return params.substr(start, i - start);
      }
      ++index;
      start = i + 1;
    }
  }
  if (exists) *exists = false;
  return {};
}

int paramFieldCount(std::string_view params) {
  // Returns one more than the number of separators, so an empty text counts as one field.
  return 1 + static_cast<int>(std::count_if(params.begin(), params.end(),
                                            [](char c) { return c == ',' || c == ':'; }));
}

// Reads an optional "-", then an optional "$", then decimal digits up to the first other
// character. "12AB" is 12 and "-$5" is -5, while "$-5", "" and "V3" are all 0.
int32_t readNumber(std::string_view f) {
  size_t i = 0;
  bool negative = false;
  if (i < f.size() && f[i] == '-') negative = true, ++i;
  if (i < f.size() && f[i] == '$') ++i;
  uint32_t v = 0;
  while (i < f.size() && isDigit(f[i])) v = v * 10 + static_cast<uint32_t>(f[i++] - '0');
  auto value = static_cast<int32_t>(v);
  return negative ? static_cast<int32_t>(0u - v) : value;
}

uint8_t readSpeed(std::string_view field, int empty) {
  if (field.empty()) return static_cast<uint8_t>(empty);
  int32_t v = readNumber(field);
  // 500 becomes 500 / 100 + 127 = 132, and 20000 gives 327, capped at 255. Values up to 128 pass
  // unchanged, and negative ones keep only their low byte.
  if (v > 128) v = std::min(v / 100 + 127, 255);
  return static_cast<uint8_t>(v & 0xFF);
}

// The bank letter is optional, but only digits may follow it; otherwise the reference is reported
// as a syntax problem and -1 is returned. "V" alone and "V1A" both fail this way.
int parseVariableReference(std::string_view ref) {
  ref = trimBlanks(ref);
  if (ref.empty()) return -1;
  std::string s = kit::upperCp932(ref);
  size_t i = 0;
  char bank = 0;
  if (std::string_view("VBFEDRSLG").find(s[0]) != std::string_view::npos) bank = s[i++];
  if (i >= s.size() || !std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i), s.end(), isDigit)) {
    report(text(kTextSyntax) + s);
    return -1;
  }
  int64_t number = 0;
  // Reading stops once the number passes 99999. Without a bank, "42" gives 55142, and anything
  // over 9999 is reported as out of range.
  for (; i < s.size() && number <= 99999; ++i) number = number * 10 + (s[i] - '0');
  if (bank) return bankVariableCode(bank, number);
  if (number > 9999) {  // constants are 55100 + n, up to 65099
    report(text(kTextOutOfRange) + s);
    return kBadVariableCode;
  }
  return 55100 + static_cast<int>(number);
}

}  // namespace velt::compiler
