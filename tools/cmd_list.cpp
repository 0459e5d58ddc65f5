// velt-tool list (not built yet).
#include <cstdio>

#include "commands.h"

namespace velt::tools {

int cmdList(int, char**) {
  std::fprintf(stderr, "velt-tool list: not available yet\n");
  return 2;
}

}  // namespace velt::tools
