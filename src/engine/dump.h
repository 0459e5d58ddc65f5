// The headless state dump: engine state as one JSON object.
#pragma once

#include <string>
#include <vector>

namespace velt::engine {

struct VarRange {
  char bank;
  int first, last;
};
// "V0-V99,F0-F99,E999" -> ranges; false with `why` on a malformed list.
bool parseVarRanges(const std::string& text, std::vector<VarRange>& out, std::string& why);
void setDumpRanges(std::vector<VarRange> ranges);

std::string dumpJson();
bool writeDump(const std::string& path);

}  // namespace velt::engine
