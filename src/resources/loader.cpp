// Loading entries: scripts with their descrambling, pictures, movie and voice extraction.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "resources/load_stats.h"
#include "core/report.h"
#include "kit/encoding.h"
#include "kit/jpeg.h"
#include "kit/kit.h"
#include "resources/image_codec.h"
#include "resources/resources.h"

namespace velt::resources {

// loadImage adds each picture's width times height here. For its own format the count is added
// once the header passes, before the surface is made, so a picture that then fails to decode still
// counts. JPEG pictures count only when the kit can report their surface size.
LoadStats loadStats;

namespace {

namespace fs = std::filesystem;

// Every problem with an entry goes out under the resource category, prefixed with the entry's
// name.
void report(const std::string& name, const std::string& why) {
  reportError(kReportResource, name + ": " + why);
}

// Opens the entry's archive and checks that the entry's span lies inside the file. The offset is
// widened to 64 bits before the size is added, so the sum cannot wrap past the file's size.
bool openEntry(const EntryRef& ref, kit::InFile& f, std::string& why) {
  std::string reason;
  if (!f.open(ref.archive->path, &reason)) {
    why = "archive " + ref.archive->path + " " + reason;
    return false;
  }
  if (uint64_t(ref.offset()) + ref.size() > f.size()) {
    why = "entry (offset " + std::to_string(ref.offset()) + ", " + std::to_string(ref.size()) +
          " bytes) runs past the end of " + ref.archive->path;
    return false;
  }
  return true;
}

// A name from a script or a saved game that will become part of a file name: it must not
// be able to point anywhere else.
bool safeEntryName(const std::string& name) {
  // Any "..", even inside a name such as "A..B", is refused, as is an empty name.
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // A lead byte only skips its trail when one follows; a lead byte at the very end is checked
    // like any other byte.
    if (kit::isLeadByte(c) && i + 1 < name.size()) {
      ++i;  // a trail byte may be 0x5C without being a separator
      continue;
    }
    if (c == '/' || c == '\\' || c == ':' || c == 0) return false;
  }
  return true;
}

// File names in the extraction folder use only plain ASCII, whatever the entry is called.
std::string fileNameFor(const std::string& name) {
  // Each byte outside A-Z, a-z, 0-9, '_', '-' and '.' becomes '%' and two upper-case hex digits,
  // e.g. a space becomes "%20". Since '%' is escaped too, different names never share a file.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '-' || c == '.') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool ensureExtractDir(std::string& why) {
  // The folder is reused while it still exists; once it is gone, a new one is made.
  if (!archives.extractDir.empty() && kit::isDirectory(archives.extractDir)) return true;
  std::random_device rd;
  const std::string base = kit::tempDir();
  // Up to 16 names are tried, each base plus "velt-" and 16 hex digits drawn from the random
  // device.
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "velt-%08x%08x", unsigned(rd()), unsigned(rd()));
    const std::string dir = base + suffix;
    std::error_code ec;
    // create_directory fails when the name exists in any form (also as a planted link).
    if (fs::create_directory(dir, ec) && !ec) {
      // Access is narrowed to the owner; an error here is not checked.
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
      // The trailing slash lets callers append file names directly.
      archives.extractDir = dir + "/";
      return true;
    }
  }
  why = "cannot make a private folder in " + base;
  return false;
}

bool copyOut(const EntryRef& ref, const std::string& path, std::string& why) {
  kit::InFile in;
  if (!openEntry(ref, in, why)) return false;
  // The folder is our own private one; the writer still never follows a planted name.
  kit::OutFile out;
  std::string reason;
  if (!out.open(path, &reason)) {
    why = "cannot write " + path + " (" + reason + ")";
    return false;
  }
  // The buffer is the entry's size capped at kExtractChunk, and at least one byte. An empty entry
  // then writes nothing and commits an empty file.
  std::vector<char> buf(std::min<size_t>(kExtractChunk, std::max<uint32_t>(ref.size(), 1)));
  uint64_t done = 0;
  while (done < ref.size()) {
    const size_t n = size_t(std::min<uint64_t>(ref.size() - done, buf.size()));
    if (!in.readAt(uint64_t(ref.offset()) + done, buf.data(), n, &reason)) {
      why = ref.archive->path + ": " + reason;
      return false;
    }
    out.write(buf.data(), n);
    done += n;
  }
  // The written file only counts once commit succeeds; before that any failure returns false.
  if (!out.commit(&reason)) {
    why = "cannot write " + path + " (" + reason + ")";
    return false;
  }
  return true;
}

// With reuse set, an existing regular file at the path is returned without copying. `remembered`
// is set only for a fresh copy, which deleteExtractedFiles later removes. Failures are reported
// and give "".
std::string extract(const std::string& name, const EntryRef& ref, const char* ext, bool reuse,
                    std::string& remembered) {
  std::string why;
  if (!ensureExtractDir(why)) {
    report(name, why);
    return "";
  }
  const std::string path = archives.extractDir + fileNameFor(name) + ext;
  std::error_code ec;
  if (reuse && fs::is_regular_file(path, ec)) return path;
  if (!copyOut(ref, path, why)) {
    report(name, why);
    return "";
  }
  remembered = path;
  return path;
}

}  // namespace

// The limit is checked before the archive is opened or anything is allocated, so an oversized
// entry costs no memory.
bool readEntry(const EntryRef& ref, std::vector<uint8_t>& out, std::string& why, size_t limit) {
  if (ref.size() > limit) {
    why = "entry of " + std::to_string(ref.size()) + " bytes is larger than the " + std::to_string(limit) +
          " bytes such an entry may have";
    return false;
  }
  kit::InFile f;
  if (!openEntry(ref, f, why)) return false;
  out.resize(ref.size());
  std::string reason;
  if (!f.readAt(ref.offset(), out.data(), out.size(), &reason)) {
    why = ref.archive->path + ": " + reason;
    return false;
  }
  return true;
}

// An unknown name returns false without a report; a read failure is reported. readMarkBase comes
// from the archive's table at the entry's record index.
bool readScriptEntry(const std::string& name, std::vector<uint8_t>& out, int& readMarkBase,
                     bool* fromAppend) {
  const EntryRef ref = findScript(name);
  if (!ref) return false;
  std::string why;
  if (!readEntry(ref, out, why, kMaxScriptEntry)) {
    report(name, why);
    return false;
  }
  readMarkBase = ref.archive->readMarkBases[size_t(ref.record)];
  const bool append = ref.archive->family == kFamilyAppend;
  if (fromAppend) *fromAppend = append;
  // Descrambling is done in place, and only for archives outside the append family that are marked
  // scrambled.
  if (!append && ref.archive->scrambled) descrambleEntry(out.data(), out.size(), settings.scrambleKey);
  return true;
}

int loadImage(const std::string& name) {
  const EntryRef ref = findImage(name);
  if (!ref) return -1;
  std::vector<uint8_t> data;
  std::string why;
  if (!readEntry(ref, data, why, kMaxPictureEntry)) {
    report(name, why);
    return -1;
  }
  // JPEG archives decode through the kit. A negative handle is reported and still returned to the
  // caller.
  if (ref.archive->family == kFamilyJpeg) {
    const int handle = kit::decodeJpeg(data.data(), data.size(), why);
    if (handle < 0) report(name, why);
    int w = 0, h = 0;
    if (kit::surfaceSize(handle, w, h)) loadStats.pixelsDecoded += uint64_t(w) * uint64_t(h);
    return handle;
  }
  ImageHeader header;
  if (!parseImageHeader(data.data(), data.size(), header, why)) {
    report(name, why);
    return -1;
  }
  loadStats.pixelsDecoded += uint64_t(header.width) * header.height;
  const int handle = kit::createImage(header.width, header.height);
  kit::Surface* s = kit::surface(handle);
  if (!s) {
    report(name, "no memory for a " + std::to_string(header.width) + "x" +
                     std::to_string(header.height) + " picture");
    return -1;
  }
  // The pixel count times four must equal width * height * 4, or decodeImage refuses the buffer.
  // On failure the surface is deleted, so no half-decoded handle escapes.
  if (!decodeImage(data.data(), data.size(), reinterpret_cast<uint8_t*>(s->pixels.data()),
                   s->pixels.size() * 4, why)) {
    kit::deleteSurface(handle);
    report(name, why);
    return -1;
  }
  return handle;
}

// The second argument is ignored.
int loadImage(const std::string& name, int) { return loadImage(name); }

bool imageExists(const std::string& name) {
  if (name.empty()) return false;
  const std::string upper = kit::upperCp932(name);
  // Names starting with '#' are answered by the settings' rule-line callback, or false when none
  // is set.
  if (upper[0] == '#') return settings.isRuleLine && settings.isRuleLine(upper);
  // Four-character names starting with "S" are taken as present without a lookup.
  if (upper.size() == 4 && upper[0] == 'S') return true;
  return bool(findImage(upper));
}

std::string extractMovie(const std::string& name) {
  std::string upper = kit::upperCp932(name);
  // The first ".MPG" is removed wherever it appears, not only at the end: "OP.MPG" becomes "OP".
  // The safety check sees the name after this.
  const size_t ext = upper.find(".MPG");
  if (ext != std::string::npos) upper.erase(ext, 4);
  if (!safeEntryName(upper)) {
    report(name, "movie name refused (path separator or \"..\")");
    return "";
  }
  const EntryRef ref = findMovie(upper);
  if (!ref) return "";
  return extract(upper, ref, ".mpg", true, archives.extractedMovie);
}

std::string extractVoice(const std::string& name) {
  const std::string upper = kit::upperCp932(name);
  if (!safeEntryName(upper)) {
    report(name, "voice name refused (path separator or \"..\")");
    return "";
  }
  const EntryRef ref = findVoice(upper);
  if (!ref) return "";
  return extract(upper, ref, ".ogg", false, archives.extractedVoice);
}

void deleteExtractedFiles() {
  // A path is forgotten only when removal reports no error, so a failed delete is tried again on
  // the next call.
  for (std::string* path : {&archives.extractedMovie, &archives.extractedVoice}) {
    if (path->empty()) continue;
    std::error_code ec;
    fs::remove(*path, ec);  // a file already gone counts as deleted
    if (!ec) path->clear();
  }
}

void removeExtractionFolder() {
  deleteExtractedFiles();
  if (archives.extractDir.empty()) return;
  std::error_code ec;
  // Errors from the removal are ignored. The path is cleared anyway, so the next extraction makes
  // a new folder.
  fs::remove_all(archives.extractDir, ec);
  archives.extractDir.clear();
}

}  // namespace velt::resources
