// Evaluation of expression code: conditions and assignments, left to right without precedence.
#include <cstdint>

#include "core/report.h"
#include "kit/encoding.h"
#include "script/expression.h"
#include "script/slot.h"
#include "core/variables.h"

namespace velt::script {

using namespace velt::core;

namespace {

// Item bytes of expression code.
enum : uint8_t {
  kMaxVariableHigh = 234,
  kConst8 = 235, kConst16 = 236, kConst32 = 237,
  kAdd = 238, kSub = 239, kMul = 240, kDiv = 241, kBitAnd = 242, kBitOr = 243, kRem = 244,
  kEq = 245, kNe = 246, kGt = 247, kGe = 248, kLt = 249, kLe = 250,
  kAnd = 251, kOr = 252, kOpenBracket = 253, kCloseBracket = 254,
};

// An expression may hold at most this many items, its end mark included.
constexpr int kMaxItems = 256;

enum Comparison { kCmpNone, kCmpEq, kCmpNe, kCmpGt, kCmpGe, kCmpLt, kCmpLe, kCmpAssign };
enum Fixed { kFixedNone, kFixedFalse, kFixedTrue };

void reportBadExpression() { reportError(kReportRuntime, kit::toCp932(u8"式がおかしい")); }

// Wraps like the 32-bit arithmetic scripts were written against, without overflow traps.
int32_t combine(int32_t acc, uint8_t op, int32_t value) {
  const int64_t a = acc, b = value;
  switch (op) {
    case kAdd: return static_cast<int32_t>(a + b);
    case kSub: return static_cast<int32_t>(a - b);
    case kMul: return static_cast<int32_t>(static_cast<uint32_t>(acc) * static_cast<uint32_t>(value));
    case kDiv:
    case kRem:
      // A script dividing by zero gets 0 and a report instead of stopping the game.
      if (value == 0) {
        reportError(kReportRuntime, kit::toCp932(u8"式がおかしい: 0で割った"));
        return 0;
      }
      return static_cast<int32_t>(op == kDiv ? a / b : a % b);
    case kBitAnd: return acc & value;
    case kBitOr: return acc | value;
    default: return acc;
  }
}

bool compare(int cmp, int32_t left, int32_t right) {
  switch (cmp) {
    case kCmpEq: return left == right;
    case kCmpNe: return left != right;
    case kCmpGt: return left > right;
    case kCmpGe: return left >= right;
    case kCmpLt: return left < right;
    case kCmpLe: return left <= right;
    default:
      reportBadExpression();
      return false;
  }
}

}  // namespace

int evaluateExpression(const uint8_t* code, size_t size, size_t& pos, int mode) {
  const bool statement = mode == kEvalStatement;
  int32_t left = statement ? -1 : 0;
  int32_t right = 0;
  uint8_t op = 0;  // 0: none
  int cmp = kCmpNone;
  int fixed = kFixedNone;
  bool ended = false;
  bool cut = false;  // an item runs past the end of the code

  auto take = [&](size_t n, uint32_t& out) {
    if (size < n || pos > size - n) {
      pos = size;
      return false;
    }
    out = 0;
    for (size_t i = 0; i < n; ++i) out |= static_cast<uint32_t>(code[pos + i]) << (8 * i);
    pos += n;
    return true;
  };
  auto operand = [&](int32_t value) {
    if (cmp != kCmpNone)
      right = combine(right, op, value);
    else
      left = combine(left, op, value);
  };

  for (int item = 0; item < kMaxItems && !ended && !cut; ++item) {
    if (pos >= size) break;
    const uint8_t b = code[pos++];
    if (op == 0) op = kAdd;
    uint32_t raw = 0;
    if (b <= kMaxVariableHigh) {
      if (!take(1, raw)) {
        cut = true;
        break;
      }
      const int varCode = b * 256 + static_cast<int>(raw);
      if (statement && left == -1)
        left = varCode;  // the assignment target
      else
        operand(readVar(varCode));
      continue;
    }
    switch (b) {
      case kConst8:
        if (!take(1, raw)) cut = true;
        if (!cut) operand(static_cast<int32_t>(raw));
        break;
      case kConst16:
        if (!take(2, raw)) cut = true;
        if (!cut) operand(static_cast<int16_t>(raw));
        break;
      case kConst32:
        if (!take(4, raw)) cut = true;
        if (!cut) operand(static_cast<int32_t>(raw));
        break;
      case kAdd: case kSub: case kMul: case kDiv: case kBitAnd: case kBitOr: case kRem:
        op = b;
        break;
      case kEq: cmp = statement ? kCmpAssign : kCmpEq; break;
      case kNe: cmp = kCmpNe; break;
      case kGt: cmp = kCmpGt; break;
      case kGe: cmp = kCmpGe; break;
      case kLt: cmp = kCmpLt; break;
      case kLe: cmp = kCmpLe; break;
      case kAnd:
      case kOr: {
        const bool holds = compare(cmp, left, right);
        // The first fixed result stands; only an "or" that holds can still turn it true.
        if (b == kAnd && !holds && fixed == kFixedNone) fixed = kFixedFalse;
        if (b == kOr && holds) fixed = kFixedTrue;
        left = 0;
        right = 0;
        cmp = kCmpNone;
        op = 0;
        break;
      }
      case kOpenBracket:
      case kCloseBracket:
        // Brackets do not index: V10[V1] is V10 + V1.
        op = 0;
        break;
      default:  // 255, the end mark
        ended = true;
        break;
    }
  }
  if (!ended) {
    // Code cut short or longer than an expression may be: nothing is assigned.
    reportBadExpression();
    return 0;
  }

  if (statement && cmp == kCmpAssign) {
    writeVar(left, right);
    return 0;
  }
  if (fixed != kFixedNone) return fixed == kFixedTrue ? 1 : 0;
  return compare(cmp, left, right) ? 1 : 0;
}

int evaluateText(std::string_view text) {
  ScriptSlot& slot = slots.slot[3];
  slot.code.clear();
  compileExpression(text, slot.code);
  slot.codeSize = static_cast<int>(slot.code.size());
  slot.pc = 0;
  size_t pos = 0;
  return evaluateExpression(slot.code.data(), slot.code.size(), pos, kEvalCondition);
}

}  // namespace velt::script
