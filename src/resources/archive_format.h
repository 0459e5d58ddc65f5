// The byte layout of the engine's archives: header, index records, and the writer's layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt::resources {

enum Family { kFamilyUnknown = 0, kFamilyAppend, kFamilyScript, kFamilyGraphics, kFamilyJpeg,
              kFamilyMusic, kFamilyMovie };

// Record kinds inside append archives.
enum RecordKind { kKindScript = 0, kKindImage = 1, kKindVoice = 2 };

constexpr size_t kArchiveHeaderSize = 16;
// Longest index record we read. Our writer needs the fixed fields and the name (file names
// of at most 255 bytes); anything longer only makes the index big. With at most 65535
// records that bounds an index at 32 MiB, also for a sparse file that really is 4 GiB.
constexpr int kMaxRecordSize = 512;
// Type characters at byte 3. The player tests only those of the append, script, graphics
// and JPEG families; the music and movie ones are ours, so that the tools can tell them apart.
char familyType(Family family);
Family familyFromType(uint8_t type);
Family familyFromName(const std::string& name);  // "script", "graphics", ... or unknown
const char* familyName(Family family);
bool familyHasKind(Family family);
bool familyHasReadMarkBase(Family family);
// Bytes of the fixed fields at the end of a record (kind, read-mark base, size, offset).
int fixedRecordBytes(Family family);

struct ArchiveHeader {
  uint8_t magic0 = 0, magic1 = 0;
  uint8_t mark = 0;  // 'E' on scrambled script archives
  uint8_t type = 0;
  uint16_t entrySize = 0;
  uint16_t entryCount = 0;
  bool hasMagic() const { return magic0 == 'V' && magic1 == 'T'; }
  uint64_t indexBytes() const { return uint64_t(entrySize) * entryCount; }
};

struct ArchiveRecord {
  std::string name;  // CP932, as stored
  uint32_t size = 0;
  uint32_t offset = 0;
  int kind = -1;          // append archives only
  int32_t readMarkBase = 0;  // append and script archives
};

// -> false with a reason when fewer than 16 bytes are given.
bool parseArchiveHeader(const uint8_t* data, size_t size, ArchiveHeader& header, std::string& why);

// Checks the header's index against the bound above and against a file of `fileSize`
// bytes, before anything is allocated for it.
bool checkIndexSize(const ArchiveHeader& header, uint64_t fileSize, std::string& why);

// Reads the index that follows the header: `size` must hold all entryCount records. Records
// are laid out from their end (the fixed fields of the family), the name from their start.
// A record too short for its family's fields or a name without its NUL inside the name
// field makes the whole index invalid.
bool parseArchiveIndex(const uint8_t* index, size_t size, const ArchiveHeader& header, Family family,
                       std::vector<ArchiveRecord>& records, std::string& why);

// Does the record's data lie inside a file of `fileSize` bytes?
bool recordFits(const ArchiveRecord& record, uint64_t fileSize);

// Lays out an archive for writing: chooses the record size, gives every record its offset
// (data follows the index, in record order) and returns header + index bytes. Records must
// carry name, size, kind and read-mark base. Fails when the archive would pass the format's
// limits (65535 records, 4 GiB, names too long).
bool layoutArchive(Family family, bool scrambled, std::vector<ArchiveRecord>& records,
                   std::vector<uint8_t>& headerAndIndex, std::string& why);

}  // namespace velt::resources
