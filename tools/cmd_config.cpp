// velt-tool config (not built yet).
#include <cstdio>

#include "commands.h"

namespace velt::tools {

int cmdConfig(int, char**) {
  std::fprintf(stderr, "velt-tool config: not available yet\n");
  return 2;
}

}  // namespace velt::tools
