// The static checker: compiles a source tree, walks the compiled records and the source
// lines, and reports what would go wrong at play time.
#include "compiler/check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

#include "core/report.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "script/commands.h"
#include "script/expression.h"
#include "script/slot.h"

namespace velt::compiler {

using namespace velt::script;
namespace fs = std::filesystem;

namespace {

std::string upper(std::string_view s) { return kit::upperCp932(s); }
std::string utf8(std::string_view cp932) { return kit::toUtf8(cp932); }
bool isLead(char c) { return kit::isLeadByte(static_cast<unsigned char>(c)); }
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isIdentChar(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

std::string lowerAscii(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  return s;
}

// 1-based character column of a byte offset in a CP932 line.
int columnAt(std::string_view line, size_t offset) {
  // Counts characters, stepping two bytes over a lead byte. For example, offset 4 in a line
  // holding one double-byte character and then "AB" gives column 4.
  int column = 1;
  for (size_t i = 0; i < line.size() && i < offset; i += isLead(line[i]) ? 2 : 1) ++column;
  return column;
}

// The first byte that is not a blank or tab.
size_t contentStart(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  // An all-blank line gives 0, not npos.
  return i == std::string_view::npos ? 0 : i;
}

// Finds `needle` (upper-cased) in the line ignoring letter case, at a character start.
size_t findUpper(std::string_view line, std::string_view needle, size_t from = 0) {
  if (needle.empty()) return std::string_view::npos;
  const std::string hay = upper(line);
  // The whole line is upper-cased and matches are tried only at character starts, so a trail byte
  // never begins a match.
  for (size_t i = 0; i + needle.size() <= hay.size(); i += isLead(hay[i]) ? 2 : 1)
    if (i >= from && std::string_view(hay).substr(i, needle.size()) == needle) return i;
  return std::string_view::npos;
}

// ---- records ----

struct Operand {
  char kind;         // layout letter: b w u d s v c H (item count), k
  int value = 0;
  size_t exprPos = 0;  // for 'c': offset in the code area
};

struct Record {
  int pos = 0;
  int line = 0;  // 0-based, as stored
  int opcode = -1;
  std::vector<Operand> ops;
};

// Every record of a code area, operands decoded by the opcode's layout. Stops at damage.
std::vector<Record> decodeRecords(const ScriptSlot& slot) {
  std::vector<Record> out;
  const auto& code = slot.code;
  const size_t size = std::min<size_t>(static_cast<size_t>(std::max(slot.codeSize, 0)), code.size());
  size_t pos = 0;
  // Each record is a 2-byte little-endian line, a length byte, and then length bytes beginning
  // with the opcode. For example, length 5 at pos 0 spans bytes 0..7, and the next record starts
  // at 8.
  while (pos + 3 <= size) {
    const int line = code[pos] | code[pos + 1] << 8;
    const size_t length = code[pos + 2];
    // A zero length, or a record running past codeSize, ends decoding; the records decoded before
    // it are kept.
    if (length == 0 || pos + 3 + length > size) break;
    Record r;
    r.pos = static_cast<int>(pos);
    r.line = line;
    r.opcode = code[pos + 3];
    size_t p = pos + 4;
    const size_t end = pos + 3 + length;
    const RecordInfo* info = recordInfo(r.opcode);
    // A layout starting with 'k' picks a sub-layout by the record's first operand byte; length >=
    // 2 ensures that byte lies inside the record.
    if (info && info->layout[0] == 'k' && length >= 2) info = recordInfo(r.opcode, code[pos + 4]);
    auto u8 = [&]() -> int { return p < end ? code[p++] : 0; };
    auto u16 = [&]() -> int {
      // A short 16-bit read consumes the rest of the record and yields 0, so every later operand
      // reads as 0 too.
      if (p + 2 > end) return p = end, 0;
      int v = code[p] | code[p + 1] << 8;
      p += 2;
      return v;
    };
    auto one = [&](char kind) {
      Operand o{kind};
      switch (kind) {
        case 'b': case 'k': o.value = u8(); break;
        // 'w' and 's' are signed, 'u' and 'v' unsigned 16-bit values; 'd' joins two little-endian
        // halves, low half first.
        case 'w': o.value = static_cast<int16_t>(static_cast<uint16_t>(u16())); break;
        case 'u': case 'v': o.value = u16(); break;
        case 's': o.value = static_cast<int16_t>(static_cast<uint16_t>(u16())); break;
        case 'd': o.value = u16() | u16() << 16; break;
        case 'c': {
          // Only the expression's start is kept. The loop steps over each item by the size its
          // leading byte implies until kExprEnd, and checkExpression tokenizes the expression
          // later.
          o.exprPos = p;
          while (p < end) {
            int b = code[p++];
            if (b == kExprEnd) break;
            if (b <= 234) ++p;
            else if (b == 235) ++p;
            else if (b == 236) p += 2;
            else if (b == 237) p += 4;
          }
          break;
        }
        default: break;
      }
      r.ops.push_back(o);
    };
    for (const char* l = info ? info->layout : ""; *l && p <= end; ++l) {
      // '*X' reads a count byte and then that many X operands, stopping early at the record's end.
      if (*l == '*') {
        const char kind = *++l;
        int n = u8();
        for (int k = 0; k < n && p < end; ++k) one(kind);
      } else if (*l == 'H') {
        int n = u8();
        // 'H' keeps only its count n and skips its 2n + 2 bytes; checkRecord's empty-block check
        // reads that count.
        r.ops.push_back({'H', n});
        p += 2 * static_cast<size_t>(n) + 2;
      } else if (*l == 'W' || *l == 'P') {
        // 'W' and 'P' take the rest of the record.
        p = end;
      } else {
        one(*l);
      }
    }
    out.push_back(std::move(r));
    // The next record starts at the declared end, however many bytes the layout consumed.
    pos = end;
  }
  return out;
}

// ---- expressions ----

enum TokenKind { kTokOperand, kTokArith, kTokCompare, kTokAndOr, kTokOpen, kTokClose };
struct Token {
  TokenKind kind;
  std::string text;  // the operator as written, or the operand
  int column = 0;
};

// Tokens of compiled expression code (no columns).
std::vector<Token> codeTokens(const std::vector<uint8_t>& code, size_t pos, size_t end) {
  // An operand item is rendered by disassembleExpression and cut at its first blank. An operator
  // byte takes its text from kOps[b - 238], and its group follows the table's order: arithmetic
  // (including & and |), comparisons, && and ||, then brackets.
  static const char* const kOps[] = {"+", "-", "*", "/", "&", "|", "%", "=", "<>",
                                     ">", ">=", "<", "<=", "&&", "||", "[", "]"};
  std::vector<Token> out;
  while (pos < end) {
    int b = code[pos++];
    if (b == kExprEnd) break;
    if (b <= 234) {
      size_t from = pos - 1;
      ++pos;
      std::string t = disassembleExpression(code.data(), std::min(end, from + 2), from);
      out.push_back({kTokOperand, t.substr(0, t.find(' '))});
    } else if (b <= 237) {
      size_t from = pos - 1;
      pos += b == 235 ? 1 : b == 236 ? 2 : 4;
      std::string t = disassembleExpression(code.data(), std::min(end, pos), from);
      out.push_back({kTokOperand, t.substr(0, t.find(' '))});
    } else if (b <= 244) {
      out.push_back({kTokArith, kOps[b - 238]});
    } else if (b <= 250) {
      out.push_back({kTokCompare, kOps[b - 238]});
    } else if (b <= 252) {
      out.push_back({kTokAndOr, kOps[b - 238]});
    } else {
      out.push_back({b == 253 ? kTokOpen : kTokClose, kOps[b - 238]});
    }
  }
  return out;
}

// Tokens of expression source text from `from` in a CP932 line, as the expression compiler
// reads it; `stop` receives where it stopped (at "@", "!", ")" or the end).
std::vector<Token> sourceTokens(std::string_view line, size_t from, size_t& stop) {
  std::vector<Token> out;
  const std::string s = upper(line);
  size_t i = from;
  auto add = [&](TokenKind k, size_t at, size_t n) {
    out.push_back({k, s.substr(at, n), columnAt(line, at)});
  };
  while (i < s.size()) {
    const char c = s[i];
    // A double-byte character is skipped whole, so its trail byte is never read as an operator.
    if (isLead(c)) {
      i += 2;
      continue;
    }
    if (c == '@' || c == '!' || c == ')') break;
    if (c == '$') {
      size_t j = i + 1;
      while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
      add(kTokOperand, i, j - i);
      i = j;
    } else if (c >= '0' && c <= '9') {
      size_t j = i;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      add(kTokOperand, i, j - i);
      i = j;
    } else if (std::string_view("VBFEDRSLGQ").find(c) != std::string_view::npos) {
      size_t j = i + 1;
      while (j < s.size() && j < i + 6 && s[j] >= '0' && s[j] <= '9') ++j;
      add(kTokOperand, i, j - i);
      i = j;
    } else if (std::string_view("+-*/%").find(c) != std::string_view::npos) {
      add(kTokArith, i, 1);
      ++i;
    } else if (c == '=' || c == '<' || c == '>') {
      size_t n = 1;
      if (i + 1 < s.size()) {
        char d = s[i + 1];
        // The two-character comparisons are <>, <=, =<, => and >=; any other =, < or > is one
        // character.
        if ((c == '<' && (d == '>' || d == '=')) || (c == '=' && (d == '<' || d == '>')) ||
            (c == '>' && d == '='))
          n = 2;
      }
      add(kTokCompare, i, n);
      i += n;
    } else if (c == '&' || c == '|') {
      size_t n = i + 1 < s.size() && s[i + 1] == c ? 2 : 1;
      add(kTokAndOr, i, n);
      i += n;
    } else if (c == '[' || c == ']') {
      add(c == '[' ? kTokOpen : kTokClose, i, 1);
      ++i;
    } else {
      // Blanks, '(' and any other byte are skipped without a token.
      ++i;
    }
  }
  stop = i;
  return out;
}

}  // namespace

namespace {

// ---- the checker's state for one run ----

struct Checker {
  // Holds one run's lookup tables plus the script, slot and record being walked; the helpers read
  // those pointers, so cur, slot and rec must be set before checkRecord.
  Checker(const std::vector<CheckScript>& s, const Inventory& i, std::vector<Finding>& f)
      : scripts(s), inventory(i), findings(f) {}
  const std::vector<CheckScript>& scripts;
  const Inventory& inventory;
  std::vector<Finding>& findings;
  std::map<std::string, const CheckScript*> byName;
  std::map<std::string, ScriptSlot> slots;  // parsed images by script name
  std::set<std::string> definitions;        // "#NAME" entries of the rule files
  std::set<std::string> ruleWords;           // every field of every rule-file string
  std::set<std::pair<std::string, std::string>> labelRefs;  // (script, label) jumped to
  bool fromSource = false;

  // Current script and record while walking.
  const CheckScript* cur = nullptr;
  const ScriptSlot* slot = nullptr;
  const Record* rec = nullptr;

  std::string rawLine(int line) const {
    // No current script, or an out-of-range line, yields an empty string.
    if (!cur || line < 0 || line >= static_cast<int>(cur->lines.size())) return {};
    return cur->lines[static_cast<size_t>(line)];
  }
  std::string prepared(int line) const {
    if (!cur || line < 0 || line >= static_cast<int>(cur->prepared.size())) return {};
    return cur->prepared[static_cast<size_t>(line)];
  }
  std::string str(int index) const {
    if (!slot || index < 0 || index >= static_cast<int>(slot->strings.size())) return {};
    return slot->strings[static_cast<size_t>(index)];
  }

  void add(int severity, int line, int column, std::string message, std::string note) {
    Finding f;
    f.file = cur ? cur->file : std::string();
    // line is 0-based on entry and stored 1-based. A missing column defaults to the first
    // non-blank character, and findings for compiled-only scripts always carry column 0.
    f.line = line + 1;
    if (column <= 0 && cur && cur->fromSource() && line < static_cast<int>(cur->lines.size())) {
      const std::string raw = rawLine(line);
      column = columnAt(raw, contentStart(raw));
    }
    f.column = cur && cur->fromSource() ? column : 0;
    f.severity = severity;
    f.message = std::move(message);
    f.note = std::move(note);
    findings.push_back(std::move(f));
  }
  // The column of a name on the current record's source line, searched after the command.
  int nameColumn(std::string_view name, size_t from = 0) const {
    if (!rec) return 0;
    const std::string raw = rawLine(rec->line);
    // Returns 0 when the name is not found on the line or there is no current record.
    size_t at = findUpper(raw, upper(name), from);
    return at == std::string::npos ? 0 : columnAt(raw, at);
  }
};

const char* quoteOpen = "\"";

// Converts a CP932 name to UTF-8 and wraps it in double quotes for messages.
std::string q(std::string_view cp932) { return quoteOpen + utf8(cp932) + "\""; }

enum ResourceKind { kResPicture, kResBackground, kResSprite, kResVoice, kResEffect, kResVoiceOrEffect, kResMovie };

void checkResource(Checker& c, ResourceKind kind, const std::string& rawName, int column) {
  // Names are compared upper-cased against the inventory; an empty name is not checked.
  std::string name = upper(rawName);
  if (name.empty()) return;
  const int line = c.rec->line;
  const bool src = c.fromSource;
  switch (kind) {
    case kResBackground:
      // A name of four or five characters beginning with "S" is a solid colour.
      if (name[0] == 'S' && (name.size() == 4 || name.size() == 5)) return;
      [[fallthrough]];
    case kResSprite:
      // A '#' name refers to a rule-file definition and is checked only against those, never
      // against the picture list.
      if (name[0] == '#') {
        if (c.definitions.count(name)) return;
        c.add(kSeverityError, line, column, "picture definition " + q(name) + " is not defined",
              "define it in the rule file of backgrounds or characters (a line " + utf8(name) +
                  " followed by its pictures), or fix the name");
        return;
      }
      [[fallthrough]];
    case kResPicture:
      if (c.inventory.pictures.count(name)) return;
      c.add(kSeverityError, line, column, "no picture named " + q(name),
            src ? "add " + utf8(rawName) + ".png to pictures/ (or a JPEG to jpeg/), or fix the name"
                : "add it to a picture archive (vt_gra.vlt), or fix the name");
      return;
    case kResVoice:
      if (c.inventory.voices.count(name)) return;
      c.add(kSeverityError, line, column, "no voice named " + q(name),
            src ? "add " + utf8(rawName) + ".ogg to voice/, or fix the name"
                : "add " + utf8(rawName) + ".ogg to vt_cv/, or fix the name");
      return;
    case kResEffect:
      if (c.inventory.effects.count(name)) return;
      c.add(kSeverityError, line, column, "no sound effect named " + q(name),
            src ? "add " + utf8(rawName) + ".ogg to se/, or fix the name"
                : "add " + utf8(rawName) + ".ogg to vt_se/, or fix the name");
      return;
    case kResVoiceOrEffect:
      // OFF is accepted for this kind without any lookup.
      if (name == "OFF" || c.inventory.voices.count(name) || c.inventory.effects.count(name)) return;
      c.add(kSeverityError, line, column, "no voice or sound effect named " + q(name),
            src ? "add " + utf8(rawName) + ".ogg to voice/ or se/, or fix the name"
                : "add it to vt_cv/ or vt_se/, or fix the name");
      return;
    case kResMovie:
      // A leading '!' is dropped, and any name containing .MPG is accepted without lookup.
      if (name[0] == '!') name.erase(0, 1);
      if (name.empty() || name.find(".MPG") != std::string::npos) return;
      if (c.inventory.movies.count(name)) return;
      c.add(kSeverityError, line, column, "no movie named " + q(name),
            src ? "add the movie to movies/, or fix the name"
                : "add it to the movie archive (vt_anim.vlt), or fix the name");
      return;
  }
}

// A jump target "SCRIPT" or "SCRIPT:LABEL".
void checkJumpTarget(Checker& c, const std::string& target, const char* command) {
  const int line = c.rec->line;
  // The text before the first colon is the script and the text after it is the label; for example,
  // INTRO:START checks script INTRO and then label START among its parsed label names.
  size_t colon = target.find(':');
  std::string script = upper(target.substr(0, colon));
  std::string label = colon == std::string::npos ? std::string() : upper(target.substr(colon + 1));
  const int column = c.nameColumn(script);
  auto it = c.byName.find(script);
  if (it == c.byName.end()) {
    c.add(kSeverityError, line, column,
          std::string(command) + " to script " + q(script) + ", which does not exist",
          c.fromSource ? "add scripts/" + lowerAscii(utf8(script)) +
                             ".s, or fix the name (a script is named after its file, without .s)"
                       : "add the script to the script archive, or fix the name");
    return;
  }
  if (label.empty()) return;
  // The reference is recorded before the label lookup, so the unused-label pass counts it even
  // when the label turns out to be missing.
  c.labelRefs.insert({script, label});
  auto s = c.slots.find(script);
  if (s == c.slots.end()) return;  // the script did not compile; reported already
  const auto& names = s->second.labelNames;
  if (std::find(names.begin(), names.end(), label) != names.end()) return;
  const std::string raw = c.rawLine(line);
  const size_t scriptAt = findUpper(raw, script);
  // The label's column is searched after the script name, so a label spelled like the script is
  // not located at the script name.
  c.add(kSeverityError, line,
        c.nameColumn(label, scriptAt == std::string::npos ? 0 : scriptAt + script.size()),
        std::string(command) + " to label " + q(label) + ", which script " + q(script) +
            " does not define",
        "add a line :" + utf8(label) + " to " + utf8(script) + ", or fix the name");
}

// Inline codes of a message text: [CV name], [SE name], [BG name], [FACE name].
void checkInlineCodes(Checker& c, const std::string& text) {
  // Steps by characters so that a trail byte cannot open a code; an unclosed '[' ends the scan.
  for (size_t i = 0; i < text.size(); i += isLead(text[i]) ? 2 : 1) {
    if (text[i] != '[') continue;
    size_t close = text.find(']', i + 1);
    if (close == std::string::npos) break;
    std::string code = text.substr(i + 1, close - i - 1);
    size_t blank = code.find(' ');
    std::string word = upper(code.substr(0, blank));
    std::string arg = blank == std::string::npos ? std::string() : code.substr(blank + 1);
    while (!arg.empty() && arg.front() == ' ') arg.erase(0, 1);
    while (!arg.empty() && arg.back() == ' ') arg.pop_back();
    if (!arg.empty()) {
      int column = 0;
      const std::string raw = c.rawLine(c.rec->line);
      // The column is that of the argument's first occurrence on the line.
      if (size_t at = findUpper(raw, upper(arg)); at != std::string::npos) column = columnAt(raw, at);
      if (word == "CV") checkResource(c, kResVoice, arg, column);
      else if (word == "SE") checkResource(c, kResEffect, arg, column);
      else if (word == "BG") checkResource(c, kResBackground, arg, column);
      else if (word == "FACE") checkResource(c, kResPicture, arg, column);
    }
    i = close;
  }
}

// Where the expression of the current record starts in its source line, or npos.
size_t expressionStart(const Checker& c, const std::string& raw) {
  // Each record type's expression begins after its own keyword or mark; npos means the source
  // position is unknown and the compiled tokens are used alone.
  const std::string up = upper(raw);
  const size_t start = contentStart(raw);
  switch (c.rec->opcode) {
    case kOpAssign: {
      // "!..." on its own line, or the "!" tail of an IF line.
      for (size_t i = start; i < raw.size(); i += isLead(raw[i]) ? 2 : 1)
        if (raw[i] == '!') return i + 1;
      return std::string::npos;
    }
    case 29: {
      size_t at = up.find("IF", start);
      return at == std::string::npos ? at : at + 2;
    }
    case 41: {
      size_t at = up.find("LOOP", start);
      return at == std::string::npos ? at : at + 4;
    }
    case kOpChoiceItem:
      // Only an item with a condition has one in its text.
      if (up.compare(start, 2, "<(") == 0) return start + 1;
      // The same applies to the two-byte opening mark followed by '('.
      if (up.compare(start, 3, "\x81\x9C(") == 0) return start + 2;
      return std::string::npos;
  }
  return std::string::npos;
}

// Left-to-right reading against the usual precedence, carry-over of a pending operator into
// the right side of a comparison, and a condition without a comparison.
void checkExpression(Checker& c, const Operand& expr, bool statement) {
  const auto& code = c.slot->code;
  // Tokens come from the compiled code. The source reading replaces them only when the counts
  // match, which gives the warnings their columns; otherwise columns stay 0 and add falls back to
  // the line start.
  std::vector<Token> tokens =
      codeTokens(code, expr.exprPos, std::min<size_t>(code.size(), static_cast<size_t>(c.slot->codeSize)));
  const int line = c.rec->line;
  const std::string raw = c.rawLine(line);
  size_t stop = 0;
  const size_t from = raw.empty() ? std::string::npos : expressionStart(c, raw);
  if (from != std::string::npos) {
    std::vector<Token> st = sourceTokens(raw, from, stop);
    if (st.size() == tokens.size()) tokens = std::move(st);
    // Parentheses: "(" is skipped and ")" ends the expression.
    if (c.rec->opcode != kOpChoiceItem) {
      const std::string up = upper(raw);
      size_t firstContent = up.find_first_not_of(" \t", from);
      size_t open = up.find('(', from);
      // A '(' that is not the first thing in the expression is reported; a leading '(' is skipped
      // by sourceTokens and passes.
      if (open != std::string::npos && open < stop && open != firstContent) {
        c.add(kSeverityWarning, line, columnAt(raw, open),
              "parentheses do not group in an expression: it is read left to right",
              "leave the parentheses out and order the terms so that left to right gives the "
              "value you want");
        return;
      }
      // A ')' stop passes at the end of the line, or for opcode 29 when only an @ or ! tail
      // follows; any other text after it is reported.
      if (stop < raw.size() && raw[stop] == ')') {
        std::string rest = up.substr(stop + 1);
        size_t r = rest.find_first_not_of(" \t");
        bool tail = r != std::string::npos && (rest[r] == '@' || rest[r] == '!') && c.rec->opcode == 29;
        if (r != std::string::npos && !tail) {
          c.add(kSeverityWarning, line, columnAt(raw, stop),
                "the expression ends at this \")\"; the text after it is ignored",
                "parentheses do not group: leave them out and write the terms left to right");
          return;
        }
      }
    }
  }

  bool sawComparison = false, warned = false;
  bool sawLow = false;      // a "+" or "-" in the current side
  std::string pending;      // the operator in force
  bool sideStart = false;   // just after a comparison
  std::string comparison;
  // In a statement, the first operand is the assignment's target and is not checked; conditions
  // have no target.
  bool targetTaken = !statement;
  // At most one warning is given per expression, because warned ends the walk.
  for (size_t k = 0; k < tokens.size() && !warned; ++k) {
    const Token& t = tokens[k];
    switch (t.kind) {
      case kTokOperand:
        if (!targetTaken) {
          targetTaken = true;
          break;
        }
        // After a comparison, a pending operator other than + is applied to the right side. For
        // example, V1-1=V2 reads the right side as 0 - V2 = -V2; with *, / or % it becomes 0.
        if (sideStart && !pending.empty() && pending != "+") {
          std::string value = pending == "-" ? "-" + t.text : "0";
          c.add(kSeverityWarning, line, t.column,
                "the \"" + pending + "\" before \"" + comparison + "\" carries over: the right side is read as 0 " +
                    pending + " " + t.text + " = " + value,
                "put \"+\" before the right side (\"" + comparison + "+" + t.text +
                    "\"), or move the arithmetic to the right side");
          warned = true;
        }
        sideStart = false;
        break;
      case kTokArith:
        // A *, / or % after a + or - on the same side applies to the whole running value; for
        // example, V1+V2*2 is (V1+V2)*2.
        if ((t.text == "*" || t.text == "/" || t.text == "%") && sawLow) {
          c.add(kSeverityWarning, line, t.column,
                "expressions are read left to right: this \"" + t.text +
                    "\" applies to everything before it, not only to the term before it",
                "reorder the terms (multiply or divide first), or split the calculation over "
                "two lines");
          warned = true;
        }
        if (t.text == "+" || t.text == "-") sawLow = true;
        pending = t.text;
        sideStart = false;
        break;
      case kTokCompare:
        // In a statement, the first comparison is the assignment's '='.
        if (statement && !sawComparison) {
          sawComparison = true;
          comparison = t.text;
          sawLow = false;
          pending.clear();
          sideStart = false;  // the assignment's value starts from nothing
          break;
        }
        sawComparison = true;
        comparison = t.text;
        sawLow = false;
        sideStart = true;
        break;
      case kTokAndOr:
        // && and || start a new comparison, so nothing carries across them.
        pending.clear();
        sawLow = false;
        sideStart = false;
        break;
      case kTokOpen:
      case kTokClose:
        pending.clear();
        sideStart = false;
        break;
    }
  }
  // Reported only for conditions, and only when no earlier warning was given.
  if (!warned && !statement && !sawComparison && !tokens.empty()) {
    c.add(kSeverityWarning, line, tokens.front().column,
          "a condition without a comparison is always false",
          "compare the value, for example V1<>0 instead of V1");
  }
}

// The source-only checks of one line: keyword typos and undefined definition names.
void checkSourceLine(Checker& c, int line) {
  // prepared is the line after definitions were applied and raw is the line as written; a line
  // missing either is not checked.
  const std::string p = c.prepared(line);
  const std::string raw = c.rawLine(line);
  if (p.empty() || raw.empty()) return;
  if (p[0] == '@' || p[0] == '*') {
    std::string text;
    for (char ch : p.substr(1))
      if (ch != '\t') text.push_back(ch);
    text = upper(text);
    std::string_view matched;
    // Block keywords are matched first. Otherwise matchCommand finds the keyword, and a keyword
    // ending with a blank is skipped because the blank already separates it.
    for (std::string_view h : {"SELECT", "CLICKMAP", "SWITCH", "CJMP"})
      if (text.starts_with(h)) matched = h;
    if (matched.empty()) {
      const CommandInfo& info = matchCommand(text);
      if (info.opcode < 0) return;  // unknown: the compiler says so
      matched = info.keyword;
      if (matched.ends_with(' ')) return;
    }
    // A letter or underscore right after the keyword means a longer word was split into keyword
    // plus argument; for example, @SELECTX is read as SELECT followed by X.
    if (text.size() > matched.size() && (isAsciiLetter(text[matched.size()]) || text[matched.size()] == '_')) {
      std::string word = text.substr(0, matched.size());
      size_t end = matched.size();
      while (end < text.size() && (isIdentChar(text[end]))) ++end;
      std::string typed = text.substr(0, end);
      size_t at = findUpper(raw, word);
      c.add(kSeverityWarning, line, at == std::string::npos ? 0 : columnAt(raw, at),
            "\"" + utf8(typed) + "\" is read as the command " + utf8(word) + " followed by \"" +
                utf8(typed.substr(word.size())) + "\"",
            "if you meant " + utf8(word) + ", put a blank after it; otherwise check the spelling "
            "(velt-tool commands lists every command)");
    }
    return;
  }
  // "#NAME" left after definitions were applied names nothing.
  auto undefinedAt = [&](size_t at) {
    // Returns the end of a # name that has at least one identifier character, or npos for a bare
    // #.
    size_t end = at + 1;
    while (end < p.size() && isIdentChar(p[end])) ++end;
    return end - at > 1 ? end : std::string::npos;
  };
  if (p[0] == '#') {
    size_t end = undefinedAt(0);
    // Only a line that is nothing but the name is reported as a comment line.
    if (end == p.size()) {
      std::string name = p.substr(0, end);
      size_t at = raw.find(name);
      c.add(kSeverityWarning, line, at == std::string::npos ? 0 : columnAt(raw, at),
            utf8(name) + " is not a defined name: the line is a comment and does nothing",
            "define it in _DEF.s (a line " + utf8(name) +
                ", a tab, then its text), or fix the spelling");
    }
    return;
  }
  const char k = p[0];
  // Lines led by these characters are not searched for names.
  if (k == '!' || k == '/' || k == ';' || k == ':' || k == '<' || k == '=' || k == '>' ||
      k == '\\' || k == '{' || k == '}')
    return;
  // Only the first undefined name in a text line is reported.
  for (size_t i = 0; i < p.size(); i += isLead(p[i]) ? 2 : 1) {
    if (p[i] != '#' || i + 1 >= p.size() || !isAsciiLetter(p[i + 1])) continue;
    size_t end = undefinedAt(i);
    if (end == std::string::npos) continue;
    std::string name = p.substr(i, end - i);
    size_t at = raw.find(name);
    c.add(kSeverityWarning, line, at == std::string::npos ? 0 : columnAt(raw, at),
          utf8(name) + " is not a defined name: the player will see it as written",
          "define it in _DEF.s (a line " + utf8(name) + ", a tab, then its text), or fix the spelling");
    return;
  }
}

// A rule script has at most one byte of code; its strings hold the definitions.
bool isRuleScript(const ScriptSlot& slot) { return slot.codeSize <= 1; }

void checkRecord(Checker& c) {
  const Record& r = *c.rec;
  // Dispatches on opcode to the operand that holds a name, expression or target; an operand that
  // is missing or not a string reads as empty and is not checked.
  auto strOp = [&](size_t i) -> std::string {
    return i < r.ops.size() && r.ops[i].kind == 's' ? c.str(r.ops[i].value) : std::string();
  };
  auto nameAt = [&](ResourceKind kind, size_t i) {
    std::string name = strOp(i);
    // The column search drops a movie's leading '!', which checkResource strips as well.
    if (!name.empty()) checkResource(c, kind, name, c.nameColumn(kind == kResMovie && name[0] == '!' ? name.substr(1) : name));
  };
  switch (r.opcode) {
    case kOpMessage: checkInlineCodes(c, strOp(0)); break;
    case kOpAssign: if (!r.ops.empty()) checkExpression(c, r.ops[0], true); break;
    case kOpChoiceItem: if (r.ops.size() >= 2) checkExpression(c, r.ops[1], false); break;
    case 29: case 41: if (!r.ops.empty()) checkExpression(c, r.ops[0], false); break;
    case 16: case 17: nameAt(kResBackground, 1); break;
    case 18:
      // Every string after the first operand is a sprite name; "-" is skipped.
      for (size_t i = 1; i < r.ops.size(); ++i) {
        std::string n = strOp(i);
        if (!n.empty() && n != "-") checkResource(c, kResSprite, n, c.nameColumn(n));
      }
      break;
    case 46: case 75: case 77: case 91: case 96: nameAt(kResPicture, 0); break;
    case 56: case 59: case 71: case 86: case 87: nameAt(kResPicture, 1); break;
    case 20: case 106: nameAt(kResVoice, 0); break;
    case 21: case 22: case 100: case 101: nameAt(kResEffect, 0); break;
    case 90: nameAt(kResVoiceOrEffect, 0); break;
    case 65: nameAt(kResMovie, 0); break;
    case 105: nameAt(kResMovie, 0); break;
    case 25:
      // Music is checked only when tracks are not folder music and the number is positive; for
      // example, 7 becomes entry M07.
      if (!r.ops.empty() && r.ops[0].value > 0 && !c.inventory.folderMusic) {
        char name[16];
        std::snprintf(name, sizeof name, "M%02d", r.ops[0].value);
        if (!c.inventory.music.count(name))
          c.add(kSeverityError, r.line, c.nameColumn(std::to_string(r.ops[0].value), findUpper(c.rawLine(r.line), "MUSIC")),
                "no music track " + std::to_string(r.ops[0].value) + " (entry " + name + ")",
                c.fromSource ? std::string("add music/") + name + ".wady, or fix the number"
                             : std::string("add the entry ") + name + " to vt_bgm.vlt, or fix the number");
      }
      break;
    // A first operand of 1 makes the message say CHAIN instead of JMP.
    case 26: checkJumpTarget(c, strOp(1), r.ops.size() && r.ops[0].value == 1 ? "CHAIN" : "JMP"); break;
    case 27: checkJumpTarget(c, strOp(0), "CALL"); break;
    case 108: checkJumpTarget(c, strOp(0), "CALL2"); break;
    case 28: {
      std::string label = upper(strOp(0));
      // GO stays within the current script, so the reference is recorded under its own name.
      c.labelRefs.insert({c.cur->name, label});
      const auto& names = c.slot->labelNames;
      if (std::find(names.begin(), names.end(), label) == names.end())
        c.add(kSeverityError, r.line, c.nameColumn(label, findUpper(c.rawLine(r.line), "GO") + 2),
              "GO to label " + q(label) + ", which this script does not define",
              "add a line :" + utf8(label) + ", or fix the name");
      break;
    }
    case kOpSelect: case kOpClickMap: case kOpSwitch: case kOpCjmp:
      // An 'H' count of 0 from decodeRecords means the block has no items.
      for (const Operand& o : r.ops)
        if (o.kind == 'H' && o.value == 0)
          c.add(kSeverityError, r.line, 0, "this choice block has no items",
                "open a block { on the next line and put the items (lines beginning with <) "
                "directly inside it");
      break;
    default: break;
  }
}

// Indexed by CompileProblem and parallel to kProblemNote.
const char* kEnglishProblem[kProblemCount] = {
    "unknown command",
    "a background command without a picture name",
    "label defined twice; jumps go to the first",
    "more than 256 labels in one script",
    "more than nine blocks open at once",
    "",
    "the command is too long for one record (over 255 bytes)",
    "variable number outside its bank",
    "the script is too long: its code passes 60000 bytes",
    "the script has more than 65535 texts",
};
const char* kProblemNote[kProblemCount] = {
    "check the spelling (velt-tool commands lists every command); a command that ends with a "
    "blank, such as BG or JMP, needs that blank",
    "name the picture: @BG NAME[,SPEED]",
    "rename or remove one of the two labels",
    "split the script into several scripts",
    "close some blocks first",
    "",
    "split it over several commands",
    "see the variable banks in docs/script-language.md",
    "split it into several scripts joined by JMP",
    "split it into several scripts joined by JMP",
};

// A compiler report as a finding in English.
void addCompileReport(const std::string& file, const std::vector<std::string>& lines, int line,
                      const std::string& text, std::vector<Finding>& findings) {
  Finding f;
  f.file = file;
  f.line = line + 1;
  const std::string raw = line >= 0 && line < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(line)] : "";
  f.column = columnAt(raw, contentStart(raw));
  int problem = -1;
  // A report is matched by prefix against every problem text; when several match, the last one
  // wins, and the rest of the text becomes the detail.
  for (int k = 0; k < kProblemCount; ++k) {
    const std::string& t = compileProblemText(static_cast<CompileProblem>(k));
    if (text.starts_with(t)) problem = k;
  }
  const std::string detail = problem >= 0 ? text.substr(compileProblemText(static_cast<CompileProblem>(problem)).size()) : "";
  if (problem == kProblemBadBlocks) {
    size_t at = contentStart(raw);
    // The same problem covers an unmatched } and an unclosed {; the line's first non-blank
    // character tells them apart.
    bool closing = at < raw.size() && raw[at] == '}';
    f.message = closing ? "\"}\" without an open block" : "this \"{\" is never closed";
    f.note = closing ? "remove it, or open the block it closes with \"{\"" : "add a line \"}\" where the block ends";
  } else if (problem == kProblemSyntax) {
    f.message = "unknown command \"" + utf8(detail) + "\"";
    f.note = kProblemNote[problem];
  } else if (problem == kProblemOutOfRange) {
    f.message = "variable " + utf8(detail) + " is outside its bank";
    f.note = kProblemNote[problem];
    // The column moves to the named variable when it is found on the line.
    size_t at = findUpper(raw, upper(detail));
    if (at != std::string::npos) f.column = columnAt(raw, at);
  } else if (problem == kProblemDuplicateLabel) {
    f.message = "label " + utf8(detail) + " is defined twice; jumps go to the first";
    f.note = kProblemNote[problem];
  } else if (problem >= 0) {
    f.message = kEnglishProblem[problem];
    f.note = kProblemNote[problem];
  } else {
    // A report with no known prefix keeps the compiler's text, converted to UTF-8.
    f.message = utf8(text);
  }
  findings.push_back(std::move(f));
}

std::vector<fs::path> filesIn(const fs::path& dir) {
  // Collects regular files whose names do not start with '.', sorted so the checking order and the
  // first _def.s are the same on every run; a missing folder gives an empty list.
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file(ec) && e.path().filename().string()[0] != '.') out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The source as CP932 text; encoding problems become findings (every bad line).
bool readUtf8Source(const fs::path& path, std::string& out, std::vector<Finding>& findings) {
  std::vector<uint8_t> bytes;
  if (!kit::readFile(path.string(), bytes)) {
    findings.push_back({path.string(), 0, 0, kSeverityError, "cannot read the file", ""});
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  // A UTF-8 byte order mark is dropped before checking.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  // Whole-file conversion is tried only when no line is invalid; otherwise every problem is
  // reported and false is returned.
  if (findInvalidLine(text, true) < 0 && kit::utf8ToCp932(text, out)) return true;
  for (const EncodingProblem& p : findEncodingProblems(text, true))
    findings.push_back({path.string(), p.line + 1, p.column, kSeverityError, p.what,
                        "scripts are UTF-8 text whose characters must exist in Shift-JIS: "
                        "replace it"});
  return false;
}

}  // namespace

void compileSourceTree(const std::string& srcDir, const CompileOptions& options,
                       std::vector<CheckScript>& scripts, std::vector<Finding>& findings) {
  const fs::path dir = fs::path(srcDir) / "scripts";
  std::vector<fs::path> sources, defs;
  for (const fs::path& p : filesIn(dir)) {
    // Only .s files count, matched without letter case, and _def.s is kept apart from the scripts.
    if (lowerAscii(p.extension().string()) != ".s") continue;
    (lowerAscii(p.stem().string()) == "_def" ? defs : sources).push_back(p);
  }
  // The compiler is reset before the global definitions load, so they apply to every script
  // compiled below; only the first _def.s in sorted order is read.
  resetCompiler();
  if (!defs.empty()) {
    std::string text;
    if (readUtf8Source(defs.front(), text, findings)) loadGlobalDefinitions(text);
  }
  bool hasStart = false;
  for (const fs::path& p : sources) {
    CheckScript s;
    s.file = p.string();
    s.name = upper(kit::toCp932(p.stem().string()));
    if (s.name == "_START") hasStart = true;
    std::string text;
    // An unreadable script is still listed, so jumps to it are not reported as missing.
    if (!readUtf8Source(p, text, findings)) {
      scripts.push_back(std::move(s));  // known by name, not checked further
      continue;
    }
    s.lines = splitSourceLines(text);
    // At least one line is kept so that line lookups for findings have something to read.
    if (s.lines.empty()) s.lines.emplace_back();
    // Compiler reports go into findings at the compiler's current line, and the previous sink is
    // restored afterwards; preparedLines receives the lines after definitions only during this
    // compile.
    ReportSink previous = setReportSink([&](int, const std::string& message) {
      addCompileReport(s.file, s.lines, compiler.currentLine, message, findings);
    });
    compiler.preparedLines = &s.prepared;
    std::vector<uint8_t> image;
    const bool ok = compileSource(kit::toCp932(p.stem().string()), text, options, image);
    compiler.preparedLines = nullptr;
    setReportSink(std::move(previous));
    // A failed compile leaves image empty, and checkScripts then skips the script's records.
    if (ok) s.image = std::move(image);
    scripts.push_back(std::move(s));
  }
  if (!hasStart)
    findings.push_back({(dir / "_start.s").string(), 0, 0, kSeverityError,
                        "there is no _start.s: the game has no first script",
                        "add scripts/_start.s; the game starts with its first line"});
}

Inventory sourceInventory(const std::string& srcDir) {
  Inventory inv;
  const fs::path src(srcDir);
  // Names are collected upper-cased, by file stem.
  auto names = [&](const char* folder, std::set<std::string>& into, bool oggOnly) {
    for (const fs::path& p : filesIn(src / folder)) {
      std::string ext = lowerAscii(p.extension().string());
      // In the voice and effect folders, .ogg files go in by stem and .mp3 files by their full
      // file name, extension included; other types are left out.
      if (oggOnly && ext != ".ogg") {
        if (ext == ".mp3") into.insert(upper(kit::toCp932(p.filename().string())));
        continue;
      }
      into.insert(upper(kit::toCp932(p.stem().string())));
    }
  };
  names("pictures", inv.pictures, false);
  names("jpeg", inv.pictures, false);
  names("voice", inv.voices, true);
  names("se", inv.effects, true);
  names("music", inv.music, false);
  names("movies", inv.movies, false);
  return inv;
}

void checkScripts(const std::vector<CheckScript>& scripts, const Inventory& inventory,
                  std::vector<Finding>& findings) {
  // Makes three passes. The first indexes names, parses images and gathers rule-file definitions
  // and words. The second checks every record and source line, which fills labelRefs. The third
  // reports labels nothing refers to, so it needs the second finished because any script may name
  // any label.
  Checker c(scripts, inventory, findings);
  for (const CheckScript& s : scripts) {
    // Every script is indexed, even one without an image, so jump checks find it.
    c.byName.emplace(s.name, &s);
    if (s.image.empty()) continue;
    ScriptSlot slot;
    std::string why;
    if (!parseScriptImage(s.image.data(), s.image.size(), slot, why)) {
      findings.push_back({s.file, 0, 0, kSeverityError, "not a compiled script image: " + why, ""});
      continue;
    }
    if (isRuleScript(slot)) {
      for (const std::string& t : slot.strings) {
        // Strings starting with # other than #RULE are definitions; every string is also split at
        // commas, colons and blanks into rule words.
        if (t.starts_with("#") && !t.starts_with("#RULE")) c.definitions.insert(upper(t));
        size_t start = 0;
        for (size_t i = 0; i <= t.size(); ++i)
          if (i == t.size() || t[i] == ',' || t[i] == ':' || t[i] == ' ') {
            if (i > start) c.ruleWords.insert(upper(t.substr(start, i - start)));
            start = i + 1;
          }
      }
    }
    c.slots.emplace(s.name, std::move(slot));
  }
  for (const CheckScript& s : scripts) {
    auto it = c.slots.find(s.name);
    if (it == c.slots.end()) continue;
    c.cur = &s;
    c.slot = &it->second;
    c.fromSource = s.fromSource();
    const std::vector<Record> records = decodeRecords(it->second);
    for (const Record& r : records) {
      c.rec = &r;
      checkRecord(c);
    }
    c.rec = nullptr;
    // Source line checks run only for scripts compiled from source, never for rule scripts.
    if (s.fromSource() && !isRuleScript(it->second)) {
      const int n = static_cast<int>(std::min(s.lines.size(), s.prepared.size()));
      for (int line = 0; line < n; ++line) checkSourceLine(c, line);
    }
  }
  // Labels nothing jumps to (a data file naming a label counts as a jump).
  for (const CheckScript& s : scripts) {
    auto it = c.slots.find(s.name);
    if (it == c.slots.end() || isRuleScript(it->second)) continue;
    c.cur = &s;
    c.slot = &it->second;
    const std::vector<Record> records = decodeRecords(it->second);
    for (const Record& r : records) {
      if (r.opcode != kOpLabel || r.ops.empty()) continue;
      const int number = r.ops[0].value;
      // A label number beyond the name list is passed over.
      if (number >= static_cast<int>(it->second.labelNames.size())) continue;
      const std::string& label = it->second.labelNames[static_cast<size_t>(number)];
      // A label counts as used when any jump named it or a rule-file field equals it.
      if (c.labelRefs.count({s.name, label}) || c.ruleWords.count(label)) continue;
      c.rec = &r;
      c.add(kSeverityWarning, r.line, 0, "label " + q(label) + " is never jumped to",
            "jump to it (GO, JMP " + utf8(s.name) + ":" + utf8(label) +
                ") or remove it; code after it still runs when the lines before reach it");
    }
  }
}

void checkDescription(const uint8_t* config, size_t size, const std::string& text,
                      const std::string& file, std::vector<Finding>& findings) {
  // Reads single bytes of the configuration image at fixed offsets; an offset past size reads as
  // 0.
  auto byte = [&](size_t at) -> int { return at < size ? config[at] : 0; };
  // The line of "key = ..." in the text, 0 when it is not there.
  auto lineOf = [&](std::string_view key) {
    std::vector<std::string> lines = splitSourceLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view l = lines[i];
      size_t a = l.find_first_not_of(" \t");
      if (a == std::string_view::npos) continue;
      l.remove_prefix(a);
      // The key must be followed by optional blanks and then '='; the returned line is 1-based.
      if (l.starts_with(key) && l.substr(key.size()).find_first_not_of(" \t") != std::string_view::npos &&
          l[key.size() + l.substr(key.size()).find_first_not_of(" \t")] == '=')
        return static_cast<int>(i) + 1;
    }
    return 0;
  };
  auto range = [&](const char* key, int value, int max, const std::string& meaning) {
    // Only values above max are reported, since a byte cannot be negative.
    if (value <= max) return;
    int line = lineOf(key);
    findings.push_back({file, line, line ? 1 : 0, kSeverityError,
                        std::string(key) + " = " + std::to_string(value) + " is out of range (0.." +
                            std::to_string(max) + ")",
                        meaning});
  };
  range("text_wait_mode", byte(524), 2, "0 wait after every message line, 1 no automatic wait, 2 wait at empty lines");
  range("name_bracket_mode", byte(526), 2, "0 off, 1 【name】 lines name the speaker, 2 the same keeping the brackets");
  range("window_sizing", byte(527), 2, "0 resizable, 1 fixed, 2 not below the game's size");
  range("user_defaults", byte(1568), 2, "the first value (D0) is the screen mode: 0 window, 1 full screen, 2 maximised");
  if (byte(518) == 0) {
    int line = lineOf("font_size");
    findings.push_back({file, line, line ? 1 : 0, kSeverityWarning,
                        "font_size is 0: message text would be invisible",
                        "set font_size, for example font_size = 24"});
  }
}

void sortFindings(std::vector<Finding>& findings) {
  // Sorts by file, line, column, severity and message, then drops findings equal on all five. The
  // note is not compared, so of two such findings only the first is kept.
  auto key = [](const Finding& f) {
    return std::tie(f.file, f.line, f.column, f.severity, f.message);
  };
  std::stable_sort(findings.begin(), findings.end(),
                   [&](const Finding& a, const Finding& b) { return key(a) < key(b); });
  findings.erase(std::unique(findings.begin(), findings.end(),
                             [&](const Finding& a, const Finding& b) { return key(a) == key(b); }),
                 findings.end());
}

std::string formatFinding(const Finding& f) {
  std::string where = f.file;
  // A line of 0 prints only the file, and a column is shown only together with a line.
  if (f.line > 0) {
    where += ":" + std::to_string(f.line);
    if (f.column > 0) where += ":" + std::to_string(f.column);
  }
  std::string out = where + (f.severity == kSeverityError ? ": error: " : ": warning: ") + f.message + "\n";
  // A note becomes a second output line at the same place.
  if (!f.note.empty()) out += where + ": note: " + f.note + "\n";
  return out;
}

int countFindings(const std::vector<Finding>& findings, int severity) {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                        [&](const Finding& f) { return f.severity == severity; }));
}

}  // namespace velt::compiler
