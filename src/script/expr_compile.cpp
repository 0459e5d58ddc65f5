// The expression compiler: expression source text to expression code.
#include <cstdint>
#include <string>

#include "kit/encoding.h"
#include "core/report.h"
#include "script/expression.h"

namespace velt::script {

namespace {

// Item bytes this compiler writes, which must match the evaluator's. Bytes 0..234 are the high
// byte of a variable code, so constants and operators sit above them. 242 and 243 (bitwise and/or)
// are never written here: both "&" and "&&" give the logical kAnd.
enum ExprByte : uint8_t {
  kConst8 = 235,
  kConst16 = 236,
  kConst32 = 237,
  kAdd = 238,
  kSub = 239,
  kMul = 240,
  kDiv = 241,
  kMod = 244,
  kEq = 245,
  kNe = 246,
  kGt = 247,
  kGe = 248,
  kLt = 249,
  kLe = 250,
  kAnd = 251,
  kOr = 252,
  kOpenBracket = 253,
  kCloseBracket = 254,
};

// The text is upper-cased first, so only these capitals start a variable reference. Any other
// letter falls to the operator switch's default case and is skipped.
bool isBankLetter(char c) {
  switch (c) {
    case 'V': case 'B': case 'F': case 'E': case 'D':
    case 'R': case 'S': case 'L': case 'G': case 'Q':
      return true;
    default:
      return false;
  }
}

// Uses the shortest form that holds the value. 200 gives 235 200, and -1 gives 236 FF FF with the
// low byte first. 70000 gives 237 70 11 01 00. Negative values never use the one-byte form.
void emitConstant(int32_t v, std::vector<uint8_t>& out) {
  if (v >= 0 && v <= 255) {
    out.push_back(kConst8);
    out.push_back(static_cast<uint8_t>(v));
  } else if (v >= -32768 && v <= 32767) {
    out.push_back(kConst16);
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  } else {
    auto u = static_cast<uint32_t>(v);
    out.push_back(kConst32);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(u >> (8 * k)));
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only capital A..F are accepted, which is enough because the input is already upper-cased. -1
// ends a "$" literal.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Upper-casing lets "v10" and "$ff" compile as "V10" and "$FF". Both comment searches start at
// index 1, so a ";;" or "//" at the very first character is not cut.
size_t compileExpression(std::string_view text, std::vector<uint8_t>& out) {
  std::string s = kit::upperCp932(text);
  // Comment tails are cut as on any script line.
  if (size_t p = s.find(";;", 1); p != std::string::npos) s.resize(p);
  if (size_t p = s.find("//", 1); p != std::string::npos) s.resize(p);

  size_t i = 0;
  const size_t n = s.size();
  // Peeks k characters ahead and gives '\0' past the end, so the two-character operator checks
  // never read outside s.
  auto next = [&](size_t k) { return i + k < n ? s[i + k] : '\0'; };
  while (i < n) {
    char c = s[i];
    // The returned position points at this mark, so the caller learns where the expression
    // stopped.
    if (c == '@' || c == '!' || c == ')') break;
    if (kit::isLeadByte(static_cast<unsigned char>(c))) {
      // A double-byte character means nothing here; its second byte must not be taken
      // for an operator or an end mark.
      i += 2;
      continue;
    }
    if (c == '$') {
      ++i;
      uint32_t v = 0;
      while (i < n && hexValue(s[i]) >= 0) v = v * 16 + static_cast<uint32_t>(hexValue(s[i++]));
      emitConstant(static_cast<int32_t>(v), out);
      continue;
    }
    if (isDigit(c)) {
      uint32_t v = 0;
      while (i < n && isDigit(s[i])) v = v * 10 + static_cast<uint32_t>(s[i++] - '0');
      emitConstant(static_cast<int32_t>(v), out);
      continue;
    }
    if (isBankLetter(c)) {
      ++i;
      int64_t number = 0;
      int digits = 0;
      // At most five digits are read, and a bank letter with no digits means number 0. In
      // "V123456" the sixth digit starts a separate constant item.
      while (i < n && digits < 5 && isDigit(s[i])) {
        number = number * 10 + (s[i++] - '0');
        ++digits;
      }
      // Written high byte first, matching the evaluator's b * 256 + next. B5 gives 10005, that is
      // bytes 39 and 21. kBadVariableCode 60000 has high byte 234, so it is still read as a
      // variable item.
      int code = bankVariableCode(c, number);
      out.push_back(static_cast<uint8_t>(code >> 8));
      out.push_back(static_cast<uint8_t>(code & 0xFF));
      continue;
    }
    uint8_t op = 0;
    size_t len = 1;
    switch (c) {
      case '+': op = kAdd; break;
      case '-': op = kSub; break;
      case '*': op = kMul; break;
      case '/': op = kDiv; break;
      case '%': op = kMod; break;
      case '=':
        // "=<" and "=>" are accepted as well as "<=" and ">=".
        if (next(1) == '<') op = kLe, len = 2;
        else if (next(1) == '>') op = kGe, len = 2;
        else op = kEq;
        break;
      case '<':
        // Not-equal is only "<>", because '!' ends the expression before it reaches this switch.
        if (next(1) == '>') op = kNe, len = 2;
        else if (next(1) == '=') op = kLe, len = 2;
        else op = kLt;
        break;
      case '>':
        if (next(1) == '=') op = kGe, len = 2;
        else op = kGt;
        break;
      case '&':
        op = kAnd;
        if (next(1) == '&') len = 2;
        break;
      case '|':
        op = kOr;
        if (next(1) == '|') len = 2;
        break;
      case '[': op = kOpenBracket; break;
      case ']': op = kCloseBracket; break;
      default: break;  // blanks, "(" and anything else are skipped
    }
    if (op) out.push_back(op);
    i += len;
  }
  out.push_back(kExprEnd);
  // i can exceed n after a double-byte skip, so the result is clamped to n.
  return i < n ? i : n;
}

// Scans the table for the letter and adds the number to the bank's base. For example, Q is
// 1-based, so Q1 gives 55101 and Q0 is reported. An unknown letter gets kBadVariableCode without
// any report.
int bankVariableCode(char bank, int64_t number) {
  struct Bank {
    char letter;
    int base;
    int low, high;
  };
  static const Bank kBanks[] = {{'V', 0, 0, 9999},        {'B', 10000, 0, 29999},
                                {'F', 40000, 0, 9999},    {'E', 50000, 0, 999},
                                {'D', 51000, 0, 999},     {'R', 52000, 0, 999},
                                {'S', 53000, 0, 999},     {'L', 54000, 0, 99},
                                {'G', 55000, 0, 99},      {'Q', 55100, 1, 1900}};
  for (const Bank& b : kBanks) {
    if (b.letter != bank) continue;
    if (number < b.low || number > b.high) {
      reportError(kReportCompile, kit::toCp932("変数範囲外 ") + bank + std::to_string(number));
      return kBadVariableCode;
    }
    return b.base + static_cast<int>(number);
  }
  return kBadVariableCode;
}

}  // namespace velt::script
