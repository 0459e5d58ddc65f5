// velt-tool build-game (not built yet).
#include <cstdio>

#include "commands.h"

namespace velt::tools {

int cmdBuildGame(int, char**) {
  std::fprintf(stderr, "velt-tool build-game: not available yet\n");
  return 2;
}

}  // namespace velt::tools
