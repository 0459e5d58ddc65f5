// Expressions: the compiler from source text to expression code, and its evaluation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velt::script {

constexpr uint8_t kExprEnd = 255;

// Appends the expression code of `text` (ending with the end mark 255) to `out`. Reading
// stops at the end of the text or at the first '@', '!' or ')'. Returns how many bytes of
// `text` were consumed. Out-of-range variables are reported as compile reports.
size_t compileExpression(std::string_view text, std::vector<uint8_t>& out);

// The code of variable `number` of bank `bank` ('V', 'B', ... 'Q'). Out-of-range references
// are reported and get kBadVariableCode, which reads and writes as out of range.
int bankVariableCode(char bank, int64_t number);
constexpr int kBadVariableCode = 60000;

enum EvalMode { kEvalStatement = 0, kEvalCondition = 1 };

// Evaluates the expression code at code[pos] and leaves pos just after its end mark.
// Never reads outside [code, code + size). Condition mode gives the truth value (0/1);
// statement mode performs the assignment and gives 0.
int evaluateExpression(const uint8_t* code, size_t size, size_t& pos, int mode);

// Compiles `text` into slot 3 and evaluates it as a condition (click-map conditions).
int evaluateText(std::string_view text);

}  // namespace velt::script
