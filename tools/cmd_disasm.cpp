// velt-tool disasm: a compiled script image as readable records.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "compiler/compiler.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "script/slot.h"

namespace velt::tools {

// Takes exactly one file, read up to kMaxScriptEntry bytes. It must parse into a ScriptSlot before
// anything is printed; exit is 2 for a usage error and 1 for a read or parse failure.
int cmdDisasm(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: velt-tool disasm FILE.CMP\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  if (!kit::readFile(argv[0], bytes, &why, resources::kMaxScriptEntry)) {
    std::fprintf(stderr, "%s: cannot read (%s)\n", kit::printable(argv[0]).c_str(), why.c_str());
    return 1;
  }
  script::ScriptSlot slot;
  if (!script::parseScriptImage(bytes.data(), bytes.size(), slot, why)) {
    std::fprintf(stderr, "%s: not a compiled script image: %s\n", kit::printable(argv[0]).c_str(), why.c_str());
    return 1;
  }
  // The listing comes from the parsed slot rather than the raw bytes, so only an image that passes
  // parseScriptImage can be listed.
  std::string listing = compiler::disassembleImage(slot);
  std::fwrite(listing.data(), 1, listing.size(), stdout);
  return 0;
}

}  // namespace velt::tools
