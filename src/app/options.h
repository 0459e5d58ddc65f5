// The player's command line.
#pragma once

#include <string>

#include "kit/kit.h"

namespace velt::app {

struct PlayerOptions {
  kit::Options kit;
  std::string gameDir;
  std::string dumpVars;
  std::string scrambleKey;
};

// -> 0 to play, 1 after printing help, 2 on a bad argument (with the reason in `why`).
int parseOptions(int argc, char** argv, PlayerOptions& out, std::string& why);
const char* usageText();

}  // namespace velt::app
