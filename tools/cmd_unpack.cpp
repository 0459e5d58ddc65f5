// velt-tool unpack: every entry of an archive back into files (pictures as PNG).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "archive_tool_util.h"
#include "music_codec.h"
#include "commands.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "resources/image_codec.h"
#include "resources/resources.h"

namespace velt::tools {

namespace {

namespace fs = std::filesystem;
using namespace resources;

// Returns 2, the bad-arguments status, so every argument error ends the command before the archive
// is opened.
int usage(const char* why) {
  std::fprintf(stderr, "velt-tool unpack: %s\nusage: velt-tool unpack [--scramble-key KEY] -o DIR ARCHIVE\n",
               why);
  return 2;
}

// The file name an entry is written to: one plain path component, whatever the archive
// holds. -> "" when the name cannot be used.
std::string outputName(const std::string& cp932, const char* ext) {
  // A name that fails CP932 conversion is refused outright rather than written with substitute
  // bytes.
  std::string name;
  if (!kit::cp932ToUtf8(cp932, name)) return "";
  // Rejecting a leading dot and any ".." keeps names such as "..", ".x" or "a..b" out; with '/',
  // '\\' and ':' refused below, the result is a single component, e.g. "BG01" with ".png" gives
  // "BG01.png".
  if (name.empty() || name[0] == '.' || name.find("..") != std::string::npos) return "";
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) return "";
  return name + ext;
}

// The archive's family picks the extension for every entry, except in the append family, where
// each entry's own kind decides; anything unrecognised becomes ".bin".
const char* extensionFor(Family family, int kind) {
  switch (family) {
    case kFamilyScript: return ".CMP";
    case kFamilyGraphics: return ".png";
    case kFamilyJpeg: return ".jpg";
    case kFamilyMusic: return ".wav";
    case kFamilyMovie: return ".mpg";
    case kFamilyAppend:
      return kind == kKindScript ? ".CMP" : kind == kKindImage ? ".png" : kind == kKindVoice ? ".ogg" : ".bin";
    default: return ".bin";
  }
}

// Writes a new file in place of whatever is there (a link planted under that name is
// replaced, not followed).
bool writeOut(const std::string& path, const uint8_t* data, size_t size, std::string& why) {
  std::error_code ec;
  // The error code swallows the not-found case, so a missing file is not a failure here.
  fs::remove(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  out.close();
  // Checked after close so that a failure while flushing the last bytes is reported as well.
  if (!out) {
    why = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

int cmdUnpack(int argc, char** argv) {
  std::string key = kDefaultScrambleKey;
  std::string outDir, archive;
  // main has already dropped the program and subcommand names, so argv[0] is the first real
  // argument.
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--scramble-key") {
      if (i + 1 >= argc) return usage("--scramble-key needs a value");
      std::string why;
      key = argv[++i];
      if (!validScrambleKey(key, why)) return usage(why.c_str());
    } else if (a == "-o") {
      if (i + 1 >= argc) return usage("-o needs a value");
      outDir = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return usage(("unknown option " + a).c_str());
    } else if (archive.empty()) {
      archive = a;
    } else {
      return usage("one archive at a time");
    }
  }
  if (outDir.empty() || archive.empty()) return usage("-o DIR and ARCHIVE are required");

  ArchiveListing listing;
  std::string why;
  if (!readArchiveListing(archive, listing, why)) {
    complain(archive, why);
    return 1;
  }
  std::error_code ec;
  // The creation error is ignored because the is_directory check decides, which also lets an
  // existing folder through.
  fs::create_directories(outDir, ec);
  if (!fs::is_directory(outDir, ec)) {
    complain(outDir, "cannot make the output folder");
    return 1;
  }
  int status = 0;
  // The set keeps names that differ only in case apart, e.g. "BG.png" then "bg.png", on file
  // systems that treat them as the same file; the first record wins.
  std::set<std::string> written;  // lower-cased file names, so no entry overwrites another
  for (size_t i = 0; i < listing.records.size(); ++i) {
    const ArchiveRecord& r = listing.records[i];
    const std::string where = archive + ": record " + std::to_string(i) + " (" + displayName(r.name) + ")";
    const std::string file = outputName(r.name, extensionFor(listing.family, r.kind));
    if (file.empty()) {
      complain(where, "name refused: it would not stay inside the output folder");
      status = 1;
      continue;
    }
    std::string lower = file;
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The name is claimed before the range and read checks, so a record that fails later still
    // hides any later record of the same name.
    if (!written.insert(lower).second) {
      complain(where, "skipped: an earlier record of the same name hides it");
      status = 1;
      continue;
    }
    // Checked against the archive size from the listing before any bytes are read.
    if (!recordFits(r, listing.fileSize)) {
      complain(where, "runs past the end of the file");
      status = 1;
      continue;
    }
    std::vector<uint8_t> data;
    if (!readFileRange(archive, r.offset, r.size, data, why)) {
      complain(where, why);
      status = 1;
      continue;
    }
    const std::string path = (fs::path(outDir) / file).string();
    const bool image = listing.family == kFamilyGraphics ||
                       (listing.family == kFamilyAppend && r.kind == kKindImage);
    // Script entries are descrambled in memory with the default key or the one from --scramble-key
    // before they are written.
    if (listing.family == kFamilyScript) descrambleEntry(data.data(), data.size(), key);
    if (image) {
      kit::Surface s;
      std::vector<uint8_t> pixels;
      if (!decodeImage(data.data(), data.size(), pixels, s.width, s.height, why)) {
        complain(where, why);
        status = 1;
        continue;
      }
      // Each Surface pixel takes four bytes of decoded output, so a 640x480 picture gives
      // 1,228,800 bytes and 307,200 pixels.
      s.pixels.resize(pixels.size() / 4);
      std::memcpy(s.pixels.data(), pixels.data(), pixels.size());
      // Removed first, as writeOut does, so a file or link already under that name is replaced.
      fs::remove(path, ec);
      if (!kit::savePng(path, s)) {
        complain(where, "cannot write " + path);
        status = 1;
      }
      continue;
    }
    if (listing.family == kFamilyMusic) {
      // Music as WAV, with its loop in a side file that pack reads back.
      std::vector<uint8_t> wav;
      std::string loop;
      if (!musicEntryToWav(data, wav, loop, why)) {
        complain(where, why);
        status = 1;
        continue;
      }
      // "BGM01.wav" gets its loop in "BGM01.loop".
      const std::string loopPath = fs::path(path).replace_extension(".loop").string();
      // The loop file is written only when the WAV was written and the entry has a loop.
      if (!writeOut(path, wav.data(), wav.size(), why) ||
          (!loop.empty() && !writeOut(loopPath, reinterpret_cast<const uint8_t*>(loop.data()), loop.size(), why))) {
        complain(where, why);
        status = 1;
      }
      continue;
    }
    if (!writeOut(path, data.data(), data.size(), why)) {
      complain(where, why);
      status = 1;
    }
  }
  // 1 when any record was reported; the other records are still written.
  return status;
}

}  // namespace velt::tools
