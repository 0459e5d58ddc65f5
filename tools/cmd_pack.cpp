// velt-tool pack: files into an archive of any family.
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <set>

#include "archive_tool_util.h"
#include "commands.h"
#include "parallel.h"
#include "kit/jpeg.h"
#include "kit/kit.h"
#include "music_codec.h"
#include "resources/image_codec.h"
#include "resources/resources.h"

namespace velt::tools {

namespace {

using namespace resources;

// One input file and the bytes to store for it; items and records share indexes, which
// writeArchive relies on.
struct Item {
  std::string source;
  std::vector<uint8_t> data;  // the stored bytes, unless `stream`
  bool stream = false;        // copied from the source file as it is, while writing
};

// Only these lowercase spellings match, so the test relies on the form extensionOf returns.
bool isPicture(const std::string& ext) { return ext == ".png" || ext == ".jpg" || ext == ".jpeg"; }

// A PNG or JPEG picture in the engine's compressed format.
bool encodePicture(const std::string& path, std::vector<uint8_t>& out, std::string& why) {
  // Runs on worker threads: only calls that keep no shared state.
  kit::PixelVector pixels;
  int w = 0, h = 0;
  const std::string ext = extensionOf(path);
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes, why)) return false;
  if (ext == ".png") {
    if (!kit::decodePngPixels(bytes.data(), bytes.size(), pixels, w, h, why)) return false;
  } else {
    if (!kit::decodeJpegPixels(bytes.data(), bytes.size(), pixels, w, h, why)) return false;
  }
  // A width or height above 0xFFFF is rejected before encoding; for example 70000x10 fails here.
  if (w > 0xFFFF || h > 0xFFFF) {
    why = "picture too large (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    return false;
  }
  out = encodeImage(reinterpret_cast<const uint8_t*>(pixels.data()), w, h);
  return true;
}

// A compiled script image: checks its header and scrambles it when the archive wants it.
bool loadScriptImage(const std::string& path, bool scramble, const std::string& key,
                     std::vector<uint8_t>& out, int& lines, std::string& why) {
  if (!readWholeFile(path, out, why)) return false;
  // The 16-byte header begins with the length of the rest as a little-endian 32-bit value, which
  // must match the file exactly: a 116-byte file must declare 100.
  if (out.size() < 16) {
    why = "not a compiled script (shorter than its 16-byte header)";
    return false;
  }
  const uint32_t rest = uint32_t(out[0]) | (uint32_t(out[1]) << 8) | (uint32_t(out[2]) << 16) |
                        (uint32_t(out[3]) << 24);
  if (rest != out.size() - 16) {
    why = "not a compiled script (its header gives " + std::to_string(rest) + " bytes after it, the file has " +
          std::to_string(out.size() - 16) + ")";
    return false;
  }
  // Bytes 12 and 13 hold a little-endian line count, which cmdPack uses to advance read-mark
  // bases.
  lines = out[12] | (out[13] << 8);
  // Scrambling comes after the header checks, so they read the plain bytes.
  if (scramble) scrambleEntry(out.data(), out.size(), key);
  return true;
}

int usage(const char* why) {
  std::fprintf(stderr,
               "velt-tool pack: %s\nusage: velt-tool pack --family "
               "script|graphics|jpeg|append|music|movie [--scramble-key KEY] "
               "[--read-mark-base N] [--jobs N] [--loop START:END] -o ARCHIVE FILE...\n",
               why);
  return 2;
}

// Writes the head and then each item's bytes in index order, so records[i] describes items[i].
bool writeArchive(const std::string& path, const std::vector<uint8_t>& head,
                  const std::vector<Item>& items, const std::vector<ArchiveRecord>& records, std::string& why) {
  kit::OutFile out;
  std::string reason;
  if (!out.open(path, &reason)) {
    why = "cannot be written (" + reason + ")";
    return false;
  }
  out.write(head.data(), head.size());
  std::vector<char> buf;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (!item.stream) {
      out.write(item.data.data(), item.data.size());
      continue;
    }
    // Exactly the size the index gives, so a source that changed meanwhile cannot shift
    // every later entry.
    kit::InFile in;
    if (!in.open(item.source, &reason)) {
      why = item.source + ": " + reason;
      return false;
    }
    // The buffer is at most kExtractChunk bytes and at least one, so a zero-size record never
    // leaves an empty buffer; the copy loop then simply does not run.
    buf.resize(std::min<size_t>(kExtractChunk, std::max<uint32_t>(records[i].size, 1)));
    for (uint64_t done = 0; done < records[i].size;) {
      const size_t n = size_t(std::min<uint64_t>(records[i].size - done, buf.size()));
      // Reads at offset `done` from the start of the source; a source that has become shorter
      // makes this fail rather than leaving a gap.
      if (!in.readAt(done, buf.data(), n, &reason)) {
        why = item.source + ": " + reason;
        return false;
      }
      out.write(buf.data(), n);
      done += n;
    }
  }
  if (!out.commit(&reason)) {
    why = "cannot be written (" + reason + ")";
    return false;
  }
  return true;
}

}  // namespace

int cmdPack(int argc, char** argv) {
  Family family = kFamilyUnknown;
  std::string key = kDefaultScrambleKey;
  std::string output;
  // -1 means no read marks; 0 and above is the first script's base.
  long readMarkBase = 0;
  int jobs = 0;  // 0: every core
  std::vector<std::string> files;
  MusicLoop loop;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the next argument by advancing i, and returns null when argv is exhausted.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    if (a == "--family") {
      const char* v = value("family");
      if (!v) return usage("--family needs a value");
      family = familyFromName(v);
      if (family == kFamilyUnknown) return usage("unknown family");
    } else if (a == "--scramble-key") {
      const char* v = value("key");
      std::string why;
      if (!v) return usage("--scramble-key needs a value");
      if (!validScrambleKey(v, why)) return usage(why.c_str());
      key = v;
    } else if (a == "--read-mark-base") {
      const char* v = value("base");
      char* end = nullptr;
      if (!v) return usage("--read-mark-base needs a value");
      readMarkBase = std::strtol(v, &end, 10);
      // strtol must use up the whole value, an empty value is refused, and the result must lie in
      // -1..0x7FFFFFFF.
      if (*v == 0 || *end != 0 || readMarkBase < -1 || readMarkBase > 0x7FFFFFFF)
        return usage("--read-mark-base wants a number (-1: no read marks)");
    } else if (a == "--jobs") {
      const char* v = value("jobs");
      char* end = nullptr;
      if (!v) return usage("--jobs needs a value");
      jobs = static_cast<int>(std::strtol(v, &end, 10));
      if (*v == 0 || *end != 0 || jobs < 1 || jobs > 256) return usage("--jobs wants a number of threads, 1..256");
    } else if (a == "--loop") {
      const char* v = value("loop");
      if (!v || !parseMusicLoop(v, loop)) return usage("--loop wants START:END in samples");
    } else if (a == "-o") {
      const char* v = value("output");
      if (!v) return usage("-o needs a value");
      output = v;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage(("unknown option " + a).c_str());
    } else {
      files.push_back(a);
    }
  }
  if (family == kFamilyUnknown) return usage("--family is required");
  if (output.empty()) return usage("-o ARCHIVE is required");

  std::vector<ArchiveRecord> records;
  std::vector<Item> items;
  std::set<std::string> seen;  // name (and kind) already stored
  std::vector<size_t> pictures;  // items still to be encoded, in order
  int failures = 0;
  long nextBase = readMarkBase;
  for (const std::string& file : files) {
    std::string why;
    ArchiveRecord rec;
    Item item;
    item.source = file;
    if (!entryNameFor(file, rec.name, why)) {
      complain(file, why);
      ++failures;
      continue;
    }
    const std::string ext = extensionOf(file);
    int kind = -1;
    // In an append archive each file's kind comes from its extension; in the other families kind
    // stays -1.
    if (family == kFamilyAppend) {
      if (ext == ".cmp") kind = kKindScript;
      else if (isPicture(ext)) kind = kKindImage;
      else if (ext == ".ogg") kind = kKindVoice;
      else {
        complain(file, "cannot tell its kind for an append archive (use .CMP, .png, .jpg or .ogg)");
        ++failures;
        continue;
      }
      rec.kind = kind;
    }
    bool ok = true;
    // Only the script family scrambles; scripts in an append archive are stored plain.
    if (family == kFamilyScript || kind == kKindScript) {
      int lines = 0;
      ok = loadScriptImage(file, family == kFamilyScript, key, item.data, lines, why);
      // Each script's read marks follow the previous script's lines.
      rec.readMarkBase = int32_t(nextBase);
      if (ok && nextBase >= 0) nextBase += lines;
    } else if (family == kFamilyGraphics || kind == kKindImage) {
      if (!isPicture(ext)) {
        why = "not a picture (use .png or .jpg)";
        ok = false;
      } else {
        pictures.push_back(items.size());  // encoded below, on all cores
      }
    } else if (family == kFamilyJpeg) {
      kit::PixelVector pixels;
      // A JPEG-family entry stores the original file bytes; decoding only proves the file is a
      // readable JPEG.
      int w, h;
      ok = readWholeFile(file, item.data, why) &&
           kit::decodeJpegPixels(item.data.data(), item.data.size(), pixels, w, h, why);
    } else if (family == kFamilyMusic) {
      ok = musicEntryFor(file, loop, item.data, why);
    } else {
      // Movies and voices are stored as they are.
      kit::InFile probe;
      // Movies and voices are only probed for size here. Their bytes are copied while the archive
      // is written, which is why the 4 GiB limit is checked against the 32-bit size field.
      const uint64_t size = probe.open(file, &why) ? probe.size() : 0;
      if (!probe.isOpen()) {
        ok = false;
      } else if (size > 0xFFFFFFFFull) {
        why = "larger than 4 GiB, too large for an archive entry";
        ok = false;
      } else {
        item.stream = true;
        rec.size = uint32_t(size);
      }
    }
    if (!ok) {
      complain(file, why);
      ++failures;
      continue;
    }
    // The key is the name, a NUL, then the kind, so an append archive can hold the same name as
    // different kinds; the other families all use kind -1.
    const std::string seenKey = rec.name + '\0' + char(kind);
    if (!seen.insert(seenKey).second) {
      complain(file, "a file of the same entry name \"" + displayName(rec.name) + "\" was given before");
      ++failures;
      continue;
    }
    // A streamed item already has its size from the probe; every other item takes its size from
    // the bytes held.
    if (!item.stream) rec.size = uint32_t(item.data.size());
    records.push_back(rec);
    items.push_back(std::move(item));
  }

  // Pictures: each job writes only its own item, so the archive is the same whatever the
  // number of threads.
  std::vector<std::string> reasons(pictures.size());
  // Flags are char rather than vector<bool>, so threads writing different elements never share
  // storage.
  std::vector<char> encoded(pictures.size(), 0);
  runParallel(static_cast<int>(pictures.size()), jobs, "encoding pictures for " + std::filesystem::path(output).filename().string(), [&](int k) {
    const size_t i = pictures[static_cast<size_t>(k)];
    encoded[static_cast<size_t>(k)] = encodePicture(items[i].source, items[i].data, reasons[static_cast<size_t>(k)]);
  });
  // Picture sizes are known only after encoding, so they are copied into the records here, failed
  // or not.
  for (size_t k = 0; k < pictures.size(); ++k) {
    if (!encoded[k]) {
      complain(items[pictures[k]].source, reasons[k]);
      ++failures;
    }
    records[pictures[k]].size = uint32_t(items[pictures[k]].data.size());
  }
  // Any failure stops before anything is written, so no partial archive is produced.
  if (failures) return 1;

  std::vector<uint8_t> head;
  std::string why;
  // layoutArchive builds the head from the records, passing whether this is the script family; the
  // items are then written in the same order.
  if (!layoutArchive(family, family == kFamilyScript, records, head, why) ||
      !writeArchive(output, head, items, records, why)) {
    complain(output, why);
    return 1;
  }
  return 0;
}

}  // namespace velt::tools
