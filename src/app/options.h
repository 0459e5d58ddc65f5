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
  int verbosity = 1;      // 0 --quiet, 1 normal, 2 --verbose
  bool strict = false;    // exit 3 when anything was reported
  std::string logFile;    // --log FILE; "" = a new file in the user's state folder (windowed)
};

// -> 0 to play, 1 for --help, 2 on a bad argument (with the reason in `why`), 3 for --version.
int parseOptions(int argc, char** argv, PlayerOptions& out, std::string& why);
const char* usageText();
const char* versionText();

}  // namespace velt::app
