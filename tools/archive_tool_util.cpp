// Helpers shared by velt-tool pack, list and unpack: reading archives, names, messages.
#include "archive_tool_util.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "kit/encoding.h"
#include "kit/kit.h"

namespace velt::tools {

// Both the file name and the reason are passed through printable before printing.
void complain(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", kit::printable(file).c_str(), kit::printable(reason).c_str());
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& why) {
  // The limit is 0xFFFFFFFF bytes, the most that a uint32_t entry size can hold. When the reason
  // mentions "more than", it is replaced with a reason about archive entries.
  if (kit::readFile(path, out, &why, 0xFFFFFFFFull)) return true;
  if (why.find("more than") != std::string::npos) why = "larger than 4 GiB, too large for an archive entry";
  return false;
}

bool readFileRange(const std::string& path, uint64_t offset, uint32_t size, std::vector<uint8_t>& out,
                   std::string& why) {
  kit::InFile f;
  if (!f.open(path, &why)) return false;
  out.resize(size);
  return f.readAt(offset, out.data(), size, &why);
}

bool readArchiveListing(const std::string& path, ArchiveListing& out, std::string& why) {
  using namespace resources;
  kit::InFile f;
  if (!f.open(path, &why)) return false;
  out.fileSize = f.size();
  uint8_t head[kArchiveHeaderSize] = {};
  // A file shorter than the header is read only as far as it goes. The buffer starts zeroed, and
  // parseArchiveHeader gets the real byte count to judge.
  const size_t headBytes = size_t(std::min<uint64_t>(out.fileSize, sizeof head));
  if (!f.readAt(0, head, headBytes, &why)) return false;
  if (!parseArchiveHeader(head, headBytes, out.header, why)) return false;
  out.family = familyFromType(out.header.type);
  // A type byte that names a family counts only when the magic is present.
  if (!out.header.hasMagic() && out.family != kFamilyUnknown) out.family = kFamilyUnknown;
  if (out.family == kFamilyUnknown) {
    // The player reads the music, movie and folder-music archives without testing their
    // header; their records have size and offset only, like ours of those families.
    std::string base = std::filesystem::path(path).filename().string();
    // The name is lower-cased, so "VT_BGM.VLT" is also taken as music.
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
  // The index size is checked against the file size before the buffer is allocated, so the header
  // cannot ask for more bytes than the file holds.
  if (!checkIndexSize(out.header, out.fileSize, why)) return false;
  std::vector<uint8_t> raw(size_t(out.header.indexBytes()));
  if (!f.readAt(kArchiveHeaderSize, raw.data(), raw.size(), &why)) return false;
  return parseArchiveIndex(raw.data(), raw.size(), out.header, out.family, out.records, why);
}

std::string extensionOf(const std::string& path) {
  // For example, "a/B.PNG" gives ".png".
  std::string ext = std::filesystem::path(path).extension().string();
  for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool entryNameFor(const std::string& path, std::string& name, std::string& why) {
  const std::string stem = std::filesystem::path(path).stem().string();
  // For example, "pictures/bg01.png" gives "bg01" and then "BG01". Only a path with no stem fails
  // here.
  if (stem.empty()) {
    why = "has no name to store";
    return false;
  }
  std::string cp932;
  if (!kit::utf8ToCp932(stem, cp932)) {
    why = "its name cannot be written in Shift-JIS";
    return false;
  }
  // Upper-casing is done on the CP932 bytes, after the conversion.
  name = kit::upperCp932(cp932);
  return true;
}

// The CP932 name is turned back into UTF-8 and then escaped for the terminal.
std::string displayName(const std::string& cp932) { return kit::printable(kit::toUtf8(cp932)); }

}  // namespace velt::tools
