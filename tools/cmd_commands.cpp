// velt-tool commands: the script commands with their operands and meanings.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "compiler/command_docs.h"

namespace velt::tools {

int cmdCommands(int argc, char** argv) {
  bool markdown = false;
  if (argc == 1 && !std::strcmp(argv[0], "--markdown")) {
    markdown = true;
  } else if (argc != 0) {
    std::fprintf(stderr, "usage: velt-tool commands [--markdown]\n");
    return 2;
  }
  const std::string text = compiler::commandListing(markdown);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace velt::tools
