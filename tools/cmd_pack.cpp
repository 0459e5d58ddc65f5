// velt-tool pack (not built yet).
#include <cstdio>

#include "commands.h"

namespace velt::tools {

int cmdPack(int, char**) {
  std::fprintf(stderr, "velt-tool pack: not available yet\n");
  return 2;
}

}  // namespace velt::tools
