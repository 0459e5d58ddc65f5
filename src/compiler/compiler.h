// The script compiler: source text (CP932 lines) to a compiled script image, in one pass.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velt::script {
struct ScriptSlot;
}

namespace velt::compiler {

using script::ScriptSlot;



constexpr int kMaxBlockDepth = 9;  // blocks open at once

struct CompileOptions {
  int textWaitMode = 0;     // byte 524 of _CONFIG.VLT: automatic page wait
  int nameBracketMode = 0;  // byte 526 of _CONFIG.VLT: 【name】 lines
};

struct PendingPatch {
  int line;  // the source line whose record start the slot receives
  int slot;  // code position of a 16-bit slot
};

// Compiler state. Global definitions are kept for a whole run (until resetCompiler);
// everything else is wiped at the start of each script.
struct Compiler {
  std::vector<std::string> globalNames, globalValues;  // from "_DEF", in reading order
  std::vector<std::string> localNames, localValues;    // "#" lines of the current script

  std::vector<uint8_t> code;  // the code area being built
  std::vector<std::string> strings;
  std::unordered_map<std::string, int> stringIndex;  // upper-cased text -> first entry
  std::vector<std::string> labelNames;
  std::vector<uint16_t> labelOffsets;
  std::unordered_map<std::string, int> labelIndex;

  // Shown by report sinks: "%s(%d):(COMPILE) %s". The name is CP932; the line is 0-based.
  std::string sourceName;
  int currentLine = 0;
  int reportCount = 0;  // reports made since the last resetCompiler()

  int blockDepth = 0;
  std::array<int, kMaxBlockDepth + 1> blockStart{};
  std::array<int, kMaxBlockDepth + 1> blockKind{};
  std::array<int, kMaxBlockDepth + 1> loopStart{};
  std::array<int, kMaxBlockDepth + 1> blockOpenLine{};  // where each open "{" was written
  std::vector<PendingPatch> pendingPatches;

  int recordLengthPos = 0;  // where the current record's length byte is
  int payloadStart = 0;
  int pageWaitState = 0;    // 0 none, 1 due after a message line, 2 just written
  int pageWaitPos = -1;     // the payload byte of the page-wait record last written
  bool previousLineWasMessage = false;
  bool ruleSection = false;  // a "#RULE_..." section line has been seen
  bool dictionarySection = false;

  CompileOptions options;
  const std::vector<std::string>* lines = nullptr;
  // When set, receives every line as classified (definitions applied, blanks and comments
  // removed), one entry per source line; rule-file lines stay empty. The checker reads it.
  std::vector<std::string>* preparedLines = nullptr;
};
extern Compiler compiler;

// Everything back to the start-up state, global definitions and report count included.
void resetCompiler();

// Takes the global definitions from the text of "_DEF" (CP932): every line after line 0
// that begins with "#" and contains a tab.
void loadGlobalDefinitions(std::string_view defText);

// Splits a text into lines at CR LF, LF or CR; a final line break ends the last line.
std::vector<std::string> splitSourceLines(std::string_view text);

// Compiles one source (CP932 text) into a whole image. `name` is what reports show.
// Returns false, with a report, when no usable image could be made (code over 60000 bytes,
// too many strings); problems inside lines are reported but still give an image.
bool compileSource(std::string_view name, std::string_view text, const CompileOptions& options,
                   std::vector<uint8_t>& image);

// The line (0-based) of the first byte sequence that is not valid in the encoding, or -1.
int findInvalidLine(std::string_view text, bool utf8);

// One place where a source is not valid text in its encoding (UTF-8 that must also fit
// Shift-JIS, or Shift-JIS itself): 0-based line, 1-based column in characters, and what is
// wrong there in English ("the character "♥" (U+2665) has no Shift-JIS form").
struct EncodingProblem {
  int line;
  int column;
  std::string what;
};
// Every bad line, the first problem of each.
std::vector<EncodingProblem> findEncodingProblems(std::string_view text, bool utf8);

// The compiler's report texts (CP932), so readers of reports can tell them apart.
enum CompileProblem {
  kProblemSyntax,
  kProblemBadParameter,
  kProblemDuplicateLabel,
  kProblemTooManyLabels,
  kProblemNestTooDeep,
  kProblemBadBlocks,
  kProblemTooLong,
  kProblemOutOfRange,
  kProblemCodeTooBig,
  kProblemTooManyStrings,
  kProblemCount
};
const std::string& compileProblemText(CompileProblem problem);

// Readers shared by the command encoders (and by data-file readers).
// Field n of a parameter text split at "," or ":"; `exists` tells a missing field apart.
std::string_view paramField(std::string_view params, int n, bool* exists = nullptr);
int paramFieldCount(std::string_view params);
// Optional "-", optional "$" (skipped, still decimal), digits; anything else reads as 0.
int32_t readNumber(std::string_view field);
// A speed byte: values above 128 become value/100 + 127, at most 255; empty gives `empty`.
uint8_t readSpeed(std::string_view field, int empty);
// A variable reference ("V12", "S6", or plain digits for a constant) to its 16-bit code;
// an empty reference is -1. Out-of-range references are reported.
int parseVariableReference(std::string_view ref);
// The code of bank letter + number, reporting a number outside the bank's source range.

// A compiled image as readable text, one record a line (velt-tool disasm).
std::string disassembleImage(const ScriptSlot& slot);
// Expression code from code[pos] as text; pos is left after the end mark.
std::string disassembleExpression(const uint8_t* code, size_t size, size_t& pos);

}  // namespace velt::compiler
