// Fuzz target: the script compiler on arbitrary source text; whatever image it makes must
// read back into a slot and list.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "core/report.h"
#include "script/slot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt;
  setReportSink([](int, const std::string&) {});
  compiler::resetCompiler();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first line (when it holds a tab) doubles as global definitions, as "_DEF" would.
  compiler::loadGlobalDefinitions(text.substr(0, std::min<size_t>(size, 512)));
  (void)compiler::findInvalidLine(text, false);
  (void)compiler::findInvalidLine(text, true);
  compiler::CompileOptions options;
  options.textWaitMode = size > 0 ? data[0] & 1 : 0;
  options.nameBracketMode = size > 1 ? data[1] & 1 : 0;
  std::vector<uint8_t> image;
  if (compiler::compileSource("FUZZ", text, options, image)) {
    script::ScriptSlot slot;
    std::string why;
    if (!script::parseScriptImage(image.data(), image.size(), slot, why)) __builtin_trap();
    (void)compiler::disassembleImage(slot);
  }
  return 0;
}
