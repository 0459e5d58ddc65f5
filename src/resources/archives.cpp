// Opening the game's archives at start-up, their indexes and the lookup order between them.
#include <algorithm>
#include <cstdio>

#include "core/report.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "resources/resources.h"

namespace velt::resources {

// Process-wide state. openArchives and resetArchives replace it, and the find functions below read
// it.
Archives archives;
Settings settings;

namespace {

// Append archives can hold one name under several kinds, so their key adds a NUL and the kind
// byte. Example: "A.PNG" of kind 1 becomes "A.PNG\0\x01". Parsed names stop at their first NUL, so
// such a key cannot collide with a plain name.
std::string lookupKey(const std::string& upperName, Family family, int kind) {
  if (family != kFamilyAppend) return upperName;
  std::string key = upperName;
  key.push_back('\0');
  key.push_back(char(kind));
  return key;
}

enum OpenResult { kOpened, kNotOpened, kIgnored, kBroken };

// Reads header and index of one archive. `typeChar` 0 means the header is not tested.
// A wrong magic or type leaves the archive out without a word (kIgnored); an index that
// does not fit the file, or a file that is not a regular file (a pipe, a device: reading
// those would hang start-up or never end), is reported (kBroken).
OpenResult loadIndex(const std::string& path, Family family, char typeChar, bool needScrambleMark,
                     ArchiveIndex& index, std::string& why) {
  // The index is reset first, so any early return leaves it empty, and find() on it then returns
  // -1.
  index = ArchiveIndex();
  kit::InFile f;
  // Only the exact reason "not found" counts as an absent file. Any other open error is reported
  // as broken.
  if (!f.open(path, &why)) return why == "not found" ? kNotOpened : kBroken;
  const uint64_t fileSize = f.size();
  uint8_t head[kArchiveHeaderSize] = {};
  // For files shorter than 16 bytes, only the bytes present are read. parseArchiveHeader then
  // rejects them with a size message.
  const size_t headBytes = size_t(std::min<uint64_t>(fileSize, sizeof head));
  if (!f.readAt(0, head, headBytes, &why)) return kBroken;
  ArchiveHeader header;
  if (!parseArchiveHeader(head, headBytes, header, why)) return kBroken;
  if (typeChar && (!header.hasMagic() || header.type != uint8_t(typeChar))) return kIgnored;
  if (needScrambleMark && header.mark != 'E') return kIgnored;
  // The index size is checked against the file before the vector below is allocated from header
  // values.
  if (!checkIndexSize(header, fileSize, why)) return kBroken;
  std::vector<uint8_t> raw(size_t(header.indexBytes()));
  if (!f.readAt(kArchiveHeaderSize, raw.data(), raw.size(), &why)) return kBroken;
  std::vector<ArchiveRecord> records;
  if (!parseArchiveIndex(raw.data(), raw.size(), header, family, records, why)) return kBroken;
  index.path = path;
  index.family = family;
  // Only script archives are opened with needScrambleMark set, so this flag is true exactly for
  // them.
  index.scrambled = needScrambleMark;
  index.build(records);
  return kOpened;
}

// A negative number gives the unnumbered name. Example: ("vt_gra", -1) gives "vt_gra.vlt", and
// ("vt_gra", 2) gives "vt_gra2.vlt".
std::string fileName(const char* base, int number) {
  char buf[64];
  if (number < 0)
    std::snprintf(buf, sizeof buf, "%s.vlt", base);
  else
    std::snprintf(buf, sizeof buf, "%s%d.vlt", base, number);
  return buf;
}

void reportArchive(const std::string& path, const std::string& why) {
  reportError(kReportResource, path + ": " + why);
}

std::string failText(const std::string& file, const std::string& why) {
  // Shown in the start-up message box.
  return kit::toCp932(u8"ゲームデータ ") + file + kit::toCp932(u8" を読めません (") + why + ")";
}

std::string folderPath(const std::string& dir, const std::string& folder) {
  std::string found = kit::findFileNoCase(dir, folder);
  // When no entry matches without regard to case, the plain folder name is used under dir, or
  // under "." when dir is empty. The result always ends in "/".
  if (found.empty()) found = (dir.empty() ? std::string(".") : dir) + "/" + folder;
  return found + "/";
}

bool existsIn(const std::string& dir, const std::string& name) {
  return !kit::findFileNoCase(dir, name).empty();
}

EntryRef findIn(const ArchiveIndex& index, const std::string& upper, int kind = -1) {
  const int r = index.find(upper, kind);
  // A default EntryRef means not found. The find functions test it with if (EntryRef r = ...).
  return r >= 0 ? EntryRef{&index, r} : EntryRef{};
}

}  // namespace

int ArchiveIndex::find(const std::string& upperName, int kind) const {
  // An index that was never opened has no names and answers -1 without building a key.
  if (names.empty()) return -1;
  // build() stores upper-cased names and every caller upper-cases its query, so lookups ignore
  // case.
  auto it = lookup.find(lookupKey(upperName, family, kind));
  return it == lookup.end() ? -1 : int(it->second);
}

void ArchiveIndex::build(const std::vector<ArchiveRecord>& records) {
  const size_t n = records.size();
  names.resize(n);
  offsets.resize(n);
  sizes.resize(n);
  // kinds and readMarkBases are filled only for the families that carry them and stay empty for
  // the others.
  if (family == kFamilyAppend) kinds.resize(n);
  if (familyHasReadMarkBase(family)) readMarkBases.resize(n);
  lookup.clear();
  lookup.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    names[i] = kit::upperCp932(records[i].name);
    offsets[i] = records[i].offset;
    sizes[i] = records[i].size;
    if (family == kFamilyAppend) kinds[i] = uint8_t(records[i].kind);
    if (familyHasReadMarkBase(family)) readMarkBases[i] = records[i].readMarkBase;
    // emplace keeps the first record of a name: later duplicates are never found.
    lookup.emplace(lookupKey(names[i], family, family == kFamilyAppend ? kinds[i] : -1),
                   uint32_t(i));
  }
}

bool validScrambleKey(const std::string& key, std::string& why) {
  if (key.size() != size_t(kKeyLength)) {
    why = "the scramble key must be 13 characters (it has " + std::to_string(key.size()) + ")";
    return false;
  }
  for (char c : key)
    if (c < 0x21 || c > 0x7E) {
      why = "the scramble key must be printable ASCII characters";
      return false;
    }
  return true;
}

bool setScrambleKey(const std::string& key, std::string& why) {
  if (!validScrambleKey(key, why)) return false;
  settings.scrambleKey = key;
  return true;
}

void scrambleEntry(uint8_t* data, size_t size, const std::string& key) {
  // The first 16 bytes are left as they are. Each later byte p is shifted by key[p % kKeyLength],
  // modulo 256. Example: byte 16 uses key[3]. descrambleEntry adds what this subtracts, so each
  // undoes the other.
  for (size_t p = 16; p < size; ++p) data[p] = uint8_t(data[p] - uint8_t(key[p % kKeyLength]));
}

void descrambleEntry(uint8_t* data, size_t size, const std::string& key) {
  for (size_t p = 16; p < size; ++p) data[p] = uint8_t(data[p] + uint8_t(key[p % kKeyLength]));
}

void resetArchives() {
  removeExtractionFolder();
  archives = Archives();
}

// The return value is true when start-up must stop, with *reason set if a pointer is given, and
// false otherwise. Optional archives that are broken are only reported.
bool openArchives(const std::string& workDir, const std::string& mediaDirIn, std::string* reason) {
  removeExtractionFolder();
  archives = Archives();
  std::string mediaDir = mediaDirIn;
  // When the medium must be optical and is not, it is ignored as a fallback for both scripts and
  // effects.
  if (!mediaDir.empty() && settings.mediumMustBeOptical && !kit::isOpticalMedia(mediaDir))
    mediaDir.clear();
  std::string why;
  auto fail = [&](const std::string& file, const std::string& text) {
    if (reason) *reason = failText(file, text);
    return true;
  };

  // Append archives 1..9: all optional.
  for (int slot = 1; slot < kAppendSlots; ++slot) {
    const std::string path = kit::findFileNoCase(workDir, fileName("vt_apnd", slot));
    if (path.empty()) continue;
    if (loadIndex(path, kFamilyAppend, '2', false, archives.append[slot], why) == kBroken)
      reportArchive(path, why);
  }

  // Script archives: "vt_scr.vlt", "vt_scr2.vlt", "vt_scr3.vlt", with the install medium as
  // a fallback when a file is not in the game folder.
  for (int slot = 0; slot < kScriptSlots; ++slot) {
    // Slot 0 reads "vt_scr.vlt", and slot s reads "vt_scr<s+1>.vlt".
    const std::string name = fileName("vt_scr", slot == 0 ? -1 : slot + 1);
    std::string path = kit::findFileNoCase(workDir, name);
    if (path.empty() && !mediaDir.empty()) {
      path = kit::findFileNoCase(mediaDir, name);
      if (path.empty()) continue;  // missing everywhere: "_start" will be missed later
    }
    if (path.empty()) {
      if (slot == 0) return fail(name, "not found");
      continue;
    }
    const OpenResult r = loadIndex(path, kFamilyScript, '0', true, archives.script[slot], why);
    // Only slot 0 is required. For the other slots an absent file is skipped silently and a broken
    // one is reported.
    if (r == kNotOpened && slot == 0) return fail(name, why);
    if (r == kBroken) {
      if (slot == 0) return fail(name, why);
      reportArchive(path, why);
    }
  }

  // Graphics archives: "vt_gra.vlt", then "vt_gra2.vlt" .. "vt_gra10.vlt".
  for (int slot = 0; slot < kGraphicsSlots; ++slot) {
    const std::string name = fileName("vt_gra", slot == 0 ? -1 : slot + 1);
    const std::string path = kit::findFileNoCase(workDir, name);
    if (path.empty()) {
      if (slot == 0) return fail(name, "not found");
      continue;
    }
    const OpenResult r = loadIndex(path, kFamilyGraphics, '1', false, archives.graphics[slot], why);
    if (r == kNotOpened && slot == 0) return fail(name, why);
    if (r == kBroken) {
      if (slot == 0) return fail(name, why);
      reportArchive(path, why);
    }
  }

  struct Optional {
    const char* name;
    ArchiveIndex* index;
    Family family;
    char type;
  };
  // A type of 0 skips the header test, so these files are read as indexes without their magic and
  // type being checked.
  const Optional optional[] = {
      {"vt_jpg.vlt", &archives.jpeg, kFamilyJpeg, '8'},
      {"vt_bgm.vlt", &archives.music, kFamilyMusic, 0},
      {"vt_ogm.vlt", &archives.folderMusic, kFamilyMusic, 0},
      {"vt_anim.vlt", &archives.movie, kFamilyMovie, 0},
  };
  for (const auto& o : optional) {
    const std::string path = kit::findFileNoCase(workDir, o.name);
    if (path.empty()) continue;
    const OpenResult r = loadIndex(path, o.family, o.type, false, *o.index, why);
    // The folder-music marker is only looked for, never read from: an empty file will do.
    if (r == kBroken && o.index != &archives.folderMusic) reportArchive(path, why);
    // The music archive selects archive music by being there, even with a bad index.
    if (o.index == &archives.music && r != kNotOpened) archives.musicFromArchive = 1;
    // "vt_ogm.vlt" comes after "vt_bgm.vlt" in the table, so when both exist folder music wins.
    if (o.index == &archives.folderMusic && r != kNotOpened) archives.musicFromArchive = 0;
  }

  // Voice and effect folders: "vt_cv", "vt_cv2" .. "vt_cv10" (likewise "vt_se").
  for (int slot = 0; slot < kSoundFolderSlots; ++slot) {
    const int number = slot == 0 ? -1 : slot + 1;
    const std::string voice = fileName("vt_cv", number);
    const std::string effect = fileName("vt_se", number);
    // Removing the 4-character ".vlt" suffix gives the folder name. Example: "vt_cv2.vlt" gives
    // "vt_cv2".
    const std::string voiceFolder = voice.substr(0, voice.size() - 4);
    const std::string effectFolder = effect.substr(0, effect.size() - 4);
    archives.voiceFolders[slot] = folderPath(workDir, voiceFolder);
    const bool inWork = existsIn(workDir, effect) || existsIn(workDir, effectFolder);
    const bool onMedium = !mediaDir.empty() && (existsIn(mediaDir, effect) || existsIn(mediaDir, effectFolder));
    // Effects come from the medium only when the game folder has neither the effect file nor its
    // folder and the medium has one of them. Voices always come from the game folder.
    archives.effectFolders[slot] = (!inWork && onMedium) ? folderPath(mediaDir, effectFolder)
                                                         : folderPath(workDir, effectFolder);
  }
  return false;
}

EntryRef findScript(const std::string& name) {
  const std::string upper = kit::upperCp932(name);
  // Higher-numbered archives are searched first, append before script, so a later archive
  // overrides the same name in an earlier one.
  for (int slot = kAppendSlots - 1; slot >= 1; --slot)
    if (EntryRef r = findIn(archives.append[slot], upper, kKindScript)) return r;
  for (int slot = kScriptSlots - 1; slot >= 0; --slot)
    if (EntryRef r = findIn(archives.script[slot], upper)) return r;
  return {};
}

EntryRef findImage(const std::string& name) {
  const std::string upper = kit::upperCp932(name);
  // The JPEG archive comes first, then append images, then graphics from the highest slot down.
  if (EntryRef r = findIn(archives.jpeg, upper)) return r;
  for (int slot = kAppendSlots - 1; slot >= 1; --slot)
    if (EntryRef r = findIn(archives.append[slot], upper, kKindImage)) return r;
  for (int slot = kGraphicsSlots - 1; slot >= 0; --slot)
    if (EntryRef r = findIn(archives.graphics[slot], upper)) return r;
  return {};
}

EntryRef findVoice(const std::string& name) {
  const std::string upper = kit::upperCp932(name);
  for (int slot = kAppendSlots - 1; slot >= 1; --slot)
    if (EntryRef r = findIn(archives.append[slot], upper, kKindVoice)) return r;
  return {};
}

EntryRef findMovie(const std::string& name) { return findIn(archives.movie, kit::upperCp932(name)); }

MusicTrack findMusicTrack(int n) {
  char name[32];
  // Example: n = 3 gives "M03", which matches whatever case the archive stored, since build()
  // upper-cases names.
  std::snprintf(name, sizeof name, "M%02d", n);
  MusicTrack t;
  EntryRef r = findIn(archives.music, name);
  if (!r) return t;
  t.found = true;
  t.path = archives.music.path;
  t.offset = r.offset();
  t.size = r.size();
  return t;
}

}  // namespace velt::resources
