// Fuzz target: archive headers and indexes of every family, and lookups in the result.
#include <cstdint>
#include <string>
#include <vector>

#include "resources/archive_format.h"
#include "resources/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt::resources;
  ArchiveHeader header;
  std::string why;
  if (!parseArchiveHeader(data, size, header, why)) return 0;
  const size_t rest = size - kArchiveHeaderSize;
  for (Family family : {kFamilyAppend, kFamilyScript, kFamilyGraphics, kFamilyMusic}) {
    std::vector<ArchiveRecord> records;
    if (!parseArchiveIndex(data + kArchiveHeaderSize, rest, header, family, records, why)) continue;
    ArchiveIndex index;
    index.family = family;
    index.build(records);
    for (size_t i = 0; i < records.size(); ++i) {
      (void)recordFits(records[i], size);
      // The first record of a name (and kind) is the one found.
      const int found = index.find(index.names[i], family == kFamilyAppend ? index.kinds[i] : -1);
      if (found < 0 || size_t(found) > i) __builtin_trap();
    }
  }
  return 0;
}
