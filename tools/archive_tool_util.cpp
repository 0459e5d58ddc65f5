// Helpers shared by velt-tool pack, list and unpack: reading archives, names, messages.
#include "archive_tool_util.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "kit/encoding.h"

namespace velt::tools {

void complain(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", file.c_str(), reason.c_str());
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& why) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    why = "cannot be opened";
    return false;
  }
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  if (size < 0) {
    why = "cannot be read";
    return false;
  }
  if (uint64_t(size) > 0xFFFFFFFFull) {
    why = "larger than 4 GiB, too large for an archive entry";
    return false;
  }
  f.seekg(0);
  out.resize(size_t(size));
  f.read(reinterpret_cast<char*>(out.data()), size);
  if (f.gcount() != size) {
    why = "read error";
    return false;
  }
  return true;
}

bool readFileRange(const std::string& path, uint64_t offset, uint32_t size, std::vector<uint8_t>& out,
                   std::string& why) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    why = "cannot be opened";
    return false;
  }
  f.seekg(std::streamoff(offset));
  out.resize(size);
  f.read(reinterpret_cast<char*>(out.data()), std::streamsize(size));
  if (size_t(f.gcount()) != size) {
    why = "read error";
    return false;
  }
  return true;
}

bool readArchiveListing(const std::string& path, ArchiveListing& out, std::string& why) {
  using namespace resources;
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    why = "cannot be opened";
    return false;
  }
  f.seekg(0, std::ios::end);
  out.fileSize = uint64_t(f.tellg());
  f.seekg(0);
  uint8_t head[kArchiveHeaderSize] = {};
  f.read(reinterpret_cast<char*>(head), sizeof head);
  if (!parseArchiveHeader(head, size_t(f.gcount()), out.header, why)) return false;
  out.family = familyFromType(out.header.type);
  if (!out.header.hasMagic() && out.family != kFamilyUnknown) out.family = kFamilyUnknown;
  if (out.family == kFamilyUnknown) {
    // The player reads the music, movie and folder-music archives without testing their
    // header; their records have size and offset only, like ours of those families.
    std::string base = std::filesystem::path(path).filename().string();
    for (auto& c : base) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (base == "vt_anim.vlt") out.family = kFamilyMovie;
    else if (base == "vt_bgm.vlt" || base == "vt_ogm.vlt") out.family = kFamilyMusic;
    else if (!out.header.hasMagic()) {
      why = "not an archive (no \"VT\" at its start)";
      return false;
    }
  }
  if (out.family == kFamilyScript && out.header.mark != 'E') {
    why = "script archive without its scramble mark 'E' (the player ignores it)";
    return false;
  }
  if (kArchiveHeaderSize + out.header.indexBytes() > out.fileSize) {
    why = "index claims " + std::to_string(out.header.entryCount) + " records of " +
          std::to_string(out.header.entrySize) + " bytes but the file has only " +
          std::to_string(out.fileSize) + " bytes";
    return false;
  }
  std::vector<uint8_t> raw(size_t(out.header.indexBytes()));
  f.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
  if (size_t(f.gcount()) != raw.size()) {
    why = "read error in the index";
    return false;
  }
  return parseArchiveIndex(raw.data(), raw.size(), out.header, out.family, out.records, why);
}

std::string extensionOf(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool entryNameFor(const std::string& path, std::string& name, std::string& why) {
  const std::string stem = std::filesystem::path(path).stem().string();
  if (stem.empty()) {
    why = "has no name to store";
    return false;
  }
  std::string cp932;
  if (!kit::utf8ToCp932(stem, cp932)) {
    why = "its name cannot be written in Shift-JIS";
    return false;
  }
  name = kit::upperCp932(cp932);
  return true;
}

std::string displayName(const std::string& cp932) { return kit::toUtf8(cp932); }

}  // namespace velt::tools
