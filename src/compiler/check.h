// The static checker of a game's scripts: jumps, resources, choices, expressions, labels.
//
// It works on compiled images, so it sees what the engine will run, and on the source lines
// when they are there, for what the compiled form no longer shows (keyword typos, undefined
// definition names, parentheses, exact columns).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "compiler/compiler.h"

namespace velt::compiler {

enum Severity { kSeverityError = 0, kSeverityWarning = 1 };

// One finding, shown as "FILE:LINE:COLUMN: error: message" and a note line with what to do.
struct Finding {
  std::string file;  // as shown (UTF-8)
  int line = 0;      // 1-based; 0 when the finding is about the whole file
  int column = 0;    // 1-based, in characters; 0 when not known
  int severity = kSeverityError;
  std::string message;  // English, UTF-8
  std::string note;     // what to do; may be empty
};

// One script of the game.
struct CheckScript {
  std::string name;                     // upper-cased script name (CP932)
  std::string file;                     // the source or archive shown in findings (UTF-8)
  std::vector<uint8_t> image;           // the compiled image
  std::vector<std::string> lines;       // source lines (CP932); empty for a built game
  std::vector<std::string> prepared;    // the same lines as the compiler classified them
  bool fromSource() const { return !lines.empty(); }
};

// The names a game can load (upper-cased, CP932).
struct Inventory {
  std::set<std::string> pictures, voices, effects, music, movies;
  bool folderMusic = false;  // music comes from a folder the checker does not read
};

// Compiles every script of a source tree (SRC/scripts/*.s, UTF-8; "_DEF.s" gives the global
// definitions). Compile reports, encoding problems and a missing "_start.s" become findings.
// `scripts` receives every script that compiled.
void compileSourceTree(const std::string& srcDir, const CompileOptions& options,
                       std::vector<CheckScript>& scripts, std::vector<Finding>& findings);

// What a source tree holds: pictures/ and jpeg/, voice/, se/, music/, movies/.
Inventory sourceInventory(const std::string& srcDir);

// The checks across all scripts.
void checkScripts(const std::vector<CheckScript>& scripts, const Inventory& inventory,
                  std::vector<Finding>& findings);

// The game description's values that a game cannot run with. `text` is config.txt (for the
// line numbers of its keys; may be empty), `file` its name for findings.
void checkDescription(const uint8_t* config, size_t size, const std::string& text,
                      const std::string& file, std::vector<Finding>& findings);

// Findings in file, line and column order; duplicates dropped.
void sortFindings(std::vector<Finding>& findings);
// "FILE:LINE:COLUMN: error: message\n" and, when there is a note, "FILE:LINE:COLUMN: note: ...\n".
std::string formatFinding(const Finding& finding);
int countFindings(const std::vector<Finding>& findings, int severity);

}  // namespace velt::compiler
