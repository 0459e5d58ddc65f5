// The byte layout of the engine's archives: header, index records, and the writer's layout.
#include "resources/archive_format.h"

#include "core/bytes.h"

#include <algorithm>
#include <cstring>

namespace velt::resources {

namespace {


// Room we leave in the name field at least, so records keep a familiar size.
constexpr int kMinNameField = 24;

}  // namespace

// Maps each known family to the type character stored at header byte 3; any other value gives 0.
// familyFromType below is its inverse.
char familyType(Family family) {
  switch (family) {
    case kFamilyAppend: return '2';
    case kFamilyScript: return '0';
    case kFamilyGraphics: return '1';
    case kFamilyJpeg: return '8';
    case kFamilyMusic: return 'M';
    case kFamilyMovie: return 'A';
    default: return 0;
  }
}

Family familyFromType(uint8_t type) {
  switch (type) {
    case '2': return kFamilyAppend;
    case '0': return kFamilyScript;
    case '1': return kFamilyGraphics;
    case '8': return kFamilyJpeg;
    case 'M': return kFamilyMusic;
    case 'A': return kFamilyMovie;
    // A type byte outside the six known characters, including 0, reads as an unknown family rather
    // than an error.
    default: return kFamilyUnknown;
  }
}

Family familyFromName(const std::string& name) {
  // The family list leaves out kFamilyUnknown, so the name "unknown" also falls through to the
  // return below.
  for (Family f : {kFamilyAppend, kFamilyScript, kFamilyGraphics, kFamilyJpeg, kFamilyMusic,
                   kFamilyMovie})
    if (name == familyName(f)) return f;
  return kFamilyUnknown;
}

const char* familyName(Family family) {
  switch (family) {
    case kFamilyAppend: return "append";
    case kFamilyScript: return "script";
    case kFamilyGraphics: return "graphics";
    case kFamilyJpeg: return "jpeg";
    case kFamilyMusic: return "music";
    case kFamilyMovie: return "movie";
    default: return "unknown";
  }
}

bool familyHasKind(Family family) { return family == kFamilyAppend; }
bool familyHasReadMarkBase(Family family) {
  return family == kFamilyAppend || family == kFamilyScript;
}

// Append records end in 13 fixed bytes (kind byte, read-mark base, size, offset), script records
// in 12 (no kind byte), and all others in 8 (size and offset only).
int fixedRecordBytes(Family family) {
  if (family == kFamilyAppend) return 13;
  if (family == kFamilyScript) return 12;
  return 8;
}

bool parseArchiveHeader(const uint8_t* data, size_t size, ArchiveHeader& header, std::string& why) {
  if (size < kArchiveHeaderSize) {
    why = "file too short for an archive header (" + std::to_string(size) + " bytes)";
    return false;
  }
  // Only bytes 0..7 are read; bytes 8..15 of the header are skipped.
  header.magic0 = data[0];
  header.magic1 = data[1];
  header.mark = data[2];
  header.type = data[3];
  header.entrySize = get16(data + 4);
  header.entryCount = get16(data + 6);
  return true;
}

bool checkIndexSize(const ArchiveHeader& header, uint64_t fileSize, std::string& why) {
  // An empty index is accepted whatever entrySize says, because no bytes of it will be read.
  if (header.entryCount == 0) return true;
  if (header.entrySize > kMaxRecordSize) {
    why = "index record size " + std::to_string(header.entrySize) + " is larger than the " +
          std::to_string(kMaxRecordSize) + " bytes a record may have";
    return false;
  }
  // indexBytes() multiplies in 64 bits, so 65535 records of 65535 bytes cannot wrap before this
  // comparison.
  if (kArchiveHeaderSize + header.indexBytes() > fileSize) {
    why = "index claims " + std::to_string(header.entryCount) + " records of " +
          std::to_string(header.entrySize) + " bytes but the file has only " + std::to_string(fileSize) +
          " bytes";
    return false;
  }
  return true;
}

bool parseArchiveIndex(const uint8_t* index, size_t size, const ArchiveHeader& header, Family family,
                       std::vector<ArchiveRecord>& records, std::string& why) {
  records.clear();
  if (header.entryCount == 0) return true;
  const int fixed = fixedRecordBytes(family);
  const int entrySize = header.entrySize;
  if (entrySize > kMaxRecordSize) {
    why = "index record size " + std::to_string(entrySize) + " is larger than the " +
          std::to_string(kMaxRecordSize) + " bytes a record may have";
    return false;
  }
  // The name field must hold at least its terminating NUL. Example: a script record of 12 bytes
  // would leave no name field and is refused; 13 is the smallest accepted.
  if (entrySize < fixed + 1) {
    why = "index record size " + std::to_string(entrySize) + " is too small (at least " +
          std::to_string(fixed + 1) + " bytes)";
    return false;
  }
  if (size < header.indexBytes()) {
    why = "index claims " + std::to_string(header.entryCount) + " records of " +
          std::to_string(entrySize) + " bytes but the file ends first";
    return false;
  }
  records.reserve(header.entryCount);
  // Example: a script index with entrySize 36 has a 24-byte name field. The read-mark base is at
  // bytes 24..27, the size at 28..31 and the offset at 32..35.
  const int nameField = entrySize - fixed;
  for (int i = 0; i < header.entryCount; ++i) {
    const uint8_t* r = index + size_t(i) * entrySize;
    const void* nul = std::memchr(r, 0, size_t(nameField));
    if (!nul) {
      why = "index record " + std::to_string(i) + ": name is not terminated inside its field";
      // Cleared so a failed parse never hands back a partial index.
      records.clear();
      return false;
    }
    ArchiveRecord rec;
    // The name ends at the first NUL. Any bytes after it in the field are padding and are ignored.
    rec.name.assign(reinterpret_cast<const char*>(r), static_cast<const uint8_t*>(nul) - r);
    const uint8_t* end = r + entrySize;
    if (family == kFamilyAppend) rec.kind = end[-13];
    if (familyHasReadMarkBase(family)) rec.readMarkBase = int32_t(get32(end - 12));
    rec.size = get32(end - 8);
    rec.offset = get32(end - 4);
    records.push_back(std::move(rec));
  }
  return true;
}

bool recordFits(const ArchiveRecord& record, uint64_t fileSize) {
  // Widened to 64 bits so that offset + size cannot wrap. Example: offset 0xFFFFFFF0 with size
  // 0x20 gives 0x100000010, which is larger than any file of 4 GiB or less.
  return uint64_t(record.offset) + record.size <= fileSize;
}

bool layoutArchive(Family family, bool scrambled, std::vector<ArchiveRecord>& records,
                   std::vector<uint8_t>& out, std::string& why) {
  if (family == kFamilyUnknown) {
    why = "unknown archive family";
    return false;
  }
  if (records.size() > 0xFFFF) {
    why = "too many entries (" + std::to_string(records.size()) + ", at most 65535)";
    return false;
  }
  const int fixed = fixedRecordBytes(family);
  size_t longest = 0;
  for (const auto& r : records) {
    if (r.name.empty() || r.name.find('\0') != std::string::npos) {
      why = "entry with an empty or invalid name";
      return false;
    }
    longest = std::max(longest, r.name.size());
  }
  // The name field is at least kMinNameField bytes and always leaves room for the NUL. Example:
  // script records with a longest name of 30 bytes get 12 + 31 = 43 bytes; with a longest name of
  // 10 they get 12 + 24 = 36.
  const size_t entrySize = size_t(fixed) + std::max<size_t>(kMinNameField, longest + 1);
  if (entrySize > size_t(kMaxRecordSize)) {
    why = "entry name too long (" + std::to_string(longest) + " bytes)";
    return false;
  }
  const uint64_t indexEnd = kArchiveHeaderSize + uint64_t(entrySize) * records.size();
  uint64_t pos = indexEnd;
  for (auto& r : records) {
    // This is checked before each record is placed, so every stored offset fits in 32 bits. The
    // size of the last record is checked after the loop.
    if (pos > 0xFFFFFFFFull) {
      why = "archive would be larger than 4 GiB";
      return false;
    }
    r.offset = uint32_t(pos);
    pos += r.size;
  }
  // The data may end exactly at 4 GiB, since the last byte then still has a 32-bit offset.
  if (pos > 0xFFFFFFFFull + 1) {
    why = "archive would be larger than 4 GiB";
    return false;
  }
  // Zero-filling gives every name its terminating NUL and padding. It also leaves header bytes
  // 8..15 zero.
  out.assign(size_t(indexEnd), 0);
  out[0] = 'V';
  out[1] = 'T';
  // Byte 2 is the mark that loadIndex requires on script archives.
  out[2] = scrambled ? 'E' : 0;
  out[3] = uint8_t(familyType(family));
  put16(&out[4], uint32_t(entrySize));
  put16(&out[6], uint32_t(records.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t* rec = &out[kArchiveHeaderSize + i * entrySize];
    std::memcpy(rec, records[i].name.data(), records[i].name.size());
    uint8_t* end = rec + entrySize;
    if (family == kFamilyAppend) end[-13] = uint8_t(records[i].kind);
    if (familyHasReadMarkBase(family)) put32(end - 12, uint32_t(records[i].readMarkBase));
    put32(end - 8, records[i].size);
    put32(end - 4, records[i].offset);
  }
  return true;
}

}  // namespace velt::resources
