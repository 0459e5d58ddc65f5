// Helpers shared by velt-tool pack, list and unpack: reading archives, names, messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/archive_format.h"

namespace velt::tools {

// "FILE: reason" on stderr (the reason in UTF-8), control characters escaped.
void complain(const std::string& file, const std::string& reason);

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& why);

// An archive's header and index as the tools see it: the family from the type byte (or,
// for archives the player does not test, from the file's name), every record, and the
// file's size to check records against.
struct ArchiveListing {
  resources::ArchiveHeader header;
  resources::Family family = resources::kFamilyUnknown;
  std::vector<resources::ArchiveRecord> records;
  uint64_t fileSize = 0;
};
bool readArchiveListing(const std::string& path, ArchiveListing& out, std::string& why);

// Reads `size` bytes at `offset` of a file.
bool readFileRange(const std::string& path, uint64_t offset, uint32_t size, std::vector<uint8_t>& out,
                   std::string& why);

// The entry name a source file gets: its name without folder and extension, in CP932,
// upper-cased.
bool entryNameFor(const std::string& path, std::string& name, std::string& why);
// Lower-cased extension with its dot ("" when none).
std::string extensionOf(const std::string& path);
// An entry name (CP932) as text for people on a terminal (control characters escaped).
std::string displayName(const std::string& cp932);

}  // namespace velt::tools
