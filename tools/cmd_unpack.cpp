// velt-tool unpack (not built yet).
#include <cstdio>

#include "commands.h"

namespace velt::tools {

int cmdUnpack(int, char**) {
  std::fprintf(stderr, "velt-tool unpack: not available yet\n");
  return 2;
}

}  // namespace velt::tools
