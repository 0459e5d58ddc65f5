// The checks that velt-tool check and build-game share for a source tree, and their output.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/check.h"
#include "core/settings.h"

namespace velt::tools {

struct SourceTree {
  std::array<uint8_t, core::kConfigSize> config{};  // the game description (zeros without config.txt)
  std::vector<compiler::CheckScript> scripts;       // compiled in memory
  size_t compileFindings = 0;  // errors of the description and the compiler (before the checks)
};

// Reads config.txt, compiles every script and runs every check; findings in `findings`.
// Errors of the description and of the compiler are counted in `tree->compileFindings`: with
// them no game can be built, while the other findings are about what the game will do.
void checkSourceTree(const std::string& src, std::vector<compiler::Finding>& findings,
                     SourceTree* tree = nullptr);

// Prints the findings in order on stderr with a closing count; returns the exit status:
// 1 when there are errors (or warnings under `strict`), else 0.
int printFindings(std::vector<compiler::Finding>& findings, bool strict, const char* tool);

}  // namespace velt::tools
