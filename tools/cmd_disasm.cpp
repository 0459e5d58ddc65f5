// velt-tool disasm (not built yet).
#include <cstdio>

#include "commands.h"

namespace velt::tools {

int cmdDisasm(int, char**) {
  std::fprintf(stderr, "velt-tool disasm: not available yet\n");
  return 2;
}

}  // namespace velt::tools
