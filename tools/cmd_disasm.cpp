// velt-tool disasm: a compiled script image as readable records.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands.h"
#include "compiler/compiler.h"
#include "script/slot.h"

namespace velt::tools {

int cmdDisasm(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: velt-tool disasm FILE.CMP\n");
    return 2;
  }
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read\n", argv[0]);
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  script::ScriptSlot slot;
  std::string why;
  if (!script::parseScriptImage(bytes.data(), bytes.size(), slot, why)) {
    std::fprintf(stderr, "%s: not a compiled script image: %s\n", argv[0], why.c_str());
    return 1;
  }
  std::string listing = compiler::disassembleImage(slot);
  std::fwrite(listing.data(), 1, listing.size(), stdout);
  return 0;
}

}  // namespace velt::tools
