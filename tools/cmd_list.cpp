// velt-tool list: one line per record of an archive.
#include <cstdio>

#include "archive_tool_util.h"
#include "commands.h"

namespace velt::tools {

// Exactly one argument, not starting with '-'.
int cmdList(int argc, char** argv) {
  if (argc != 1 || argv[0][0] == '-') {
    std::fprintf(stderr, "usage: velt-tool list ARCHIVE\n");
    return 2;
  }
  const std::string path = argv[0];
  ArchiveListing listing;
  std::string why;
  if (!readArchiveListing(path, listing, why)) {
    complain(path, why);
    return 1;
  }
  // In a family without kinds or read-mark bases, those columns print "-", so every line keeps six
  // tab-separated fields: index, name, size, offset, kind and base.
  const bool kinds = resources::familyHasKind(listing.family);
  const bool bases = resources::familyHasReadMarkBase(listing.family);
  int status = 0;
  for (size_t i = 0; i < listing.records.size(); ++i) {
    const auto& r = listing.records[i];
    std::printf("%zu\t%s\t%u\t%u\t%s\t%s\n", i, displayName(r.name).c_str(), r.size, r.offset,
                kinds ? std::to_string(r.kind).c_str() : "-",
                bases ? std::to_string(r.readMarkBase).c_str() : "-");
    // A record running past the end of the file is still listed, then reported. Listing continues
    // and the exit status becomes 1.
    if (!resources::recordFits(r, listing.fileSize)) {
      complain(path, "record " + std::to_string(i) + " (" + displayName(r.name) +
                         ") runs past the end of the file");
      status = 1;
    }
  }
  return status;
}

}  // namespace velt::tools
