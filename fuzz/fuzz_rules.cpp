// Fuzz target: character and background rule files, one rule line per input line.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/rules.h"
#include "script/slot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt;
  script::ScriptSlot slot;
  slot.strings.push_back("");  // string 0 is not a rule line
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    slot.strings.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  engine::resetRules();
  engine::expandRules(0, slot);
  engine::expandRules(1, slot);
  if (!engine::rules.charDefs.empty()) (void)engine::findDefinition(engine::rules.charDefs, engine::rules.charDefs[0]);
  return 0;
}
