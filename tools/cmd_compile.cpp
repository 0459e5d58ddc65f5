// velt-tool compile (not built yet).
#include <cstdio>

#include "commands.h"

namespace velt::tools {

int cmdCompile(int, char**) {
  std::fprintf(stderr, "velt-tool compile: not available yet\n");
  return 2;
}

}  // namespace velt::tools
