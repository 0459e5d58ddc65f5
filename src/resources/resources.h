// Resource archives of a game: their in-memory indexes, lookups and the loading of entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "resources/archive_format.h"

namespace velt::resources {

constexpr int kAppendSlots = 10;    // slots 1..9 are used
constexpr int kScriptSlots = 3;
constexpr int kGraphicsSlots = 10;
constexpr int kSoundFolderSlots = 10;
constexpr int kKeyLength = 13;
// Seven lower-case letters and six digits. Games scrambled with another key are played
// with --scramble-key.
constexpr char kDefaultScrambleKey[] = "lantern048213";
// Entries are copied out of archives in pieces of this size, so a movie never needs a
// buffer of its full size.
constexpr size_t kExtractChunk = 16u << 20;

// One opened archive's index. Names are kept upper-cased; a hash map finds the first
// record of a name (for append archives, of a name and kind).
struct ArchiveIndex {
  std::string path;  // empty: the archive was not opened
  Family family = kFamilyUnknown;
  std::vector<std::string> names;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> sizes;
  std::vector<uint8_t> kinds;          // append archives
  std::vector<int32_t> readMarkBases;  // append and script archives
  bool scrambled = false;              // script archives
  std::unordered_map<std::string, uint32_t> lookup;

  int entryCount() const { return int(names.size()); }
  // -> the record number, or -1. `upperName` must already be upper-cased; kind is used by
  // append archives only.
  int find(const std::string& upperName, int kind = -1) const;
  // Fills every field from parsed records (path and family set by the caller).
  void build(const std::vector<ArchiveRecord>& records);
};

// Built by openArchives at start-up and kept for the run; wiped by resetArchives.
struct Archives {
  ArchiveIndex append[kAppendSlots];
  ArchiveIndex script[kScriptSlots];
  ArchiveIndex graphics[kGraphicsSlots];
  ArchiveIndex jpeg;
  ArchiveIndex music;
  ArchiveIndex folderMusic;  // "vt_ogm.vlt": only its presence matters
  ArchiveIndex movie;
  int musicFromArchive = 0;
  std::string voiceFolders[kSoundFolderSlots];   // full paths ending in '/'
  std::string effectFolders[kSoundFolderSlots];  // full paths ending in '/'
  // Extraction of movies and voices: a private folder inside the system's temporary
  // folder, made on first use and removed by resetArchives / removeExtractionFolder.
  std::string extractDir;
  std::string extractedMovie;
  std::string extractedVoice;
};
extern Archives archives;

// Never wiped by resetArchives (set from the command line and by the engine at start-up).
struct Settings {
  std::string scrambleKey = kDefaultScrambleKey;
  // The install medium counts only on a CD or DVD file system; tests turn this off.
  bool mediumMustBeOptical = true;
  // Is an upper-cased "#" name a line of the character or background rule list?
  std::function<bool(const std::string&)> isRuleLine;
};
extern Settings settings;

// -> false with a reason when the key is not 13 printable ASCII characters.
bool setScrambleKey(const std::string& key, std::string& why);
bool validScrambleKey(const std::string& key, std::string& why);
// Byte p (from 16 on) of a script entry is stored minus key[p % 13]; the 16-byte header is plain.
void scrambleEntry(uint8_t* data, size_t size, const std::string& key);
void descrambleEntry(uint8_t* data, size_t size, const std::string& key);

void resetArchives();

// Opens every archive of the game in `workDir` (with the install medium `mediaDir` as a
// fallback for script archives and effect folders) and builds the indexes.
// -> true (failed) when the base script or graphics archive cannot be opened or read;
// `reason` (CP932) then says which, for the message box.
bool openArchives(const std::string& workDir, const std::string& mediaDir,
                  std::string* reason = nullptr);

// Lookups; names are upper-cased here.
struct EntryRef {
  const ArchiveIndex* archive = nullptr;
  int record = -1;
  explicit operator bool() const { return archive && record >= 0; }
  uint32_t offset() const { return archive->offsets[size_t(record)]; }
  uint32_t size() const { return archive->sizes[size_t(record)]; }
};
EntryRef findScript(const std::string& name);
EntryRef findImage(const std::string& name);
EntryRef findVoice(const std::string& name);
EntryRef findMovie(const std::string& name);

// Entries read whole into memory are bounded by their kind, so a record that claims
// gigabytes (a sparse archive can honestly hold them) is refused instead of allocated.
// A compiled script holds 60000 bytes of code and its texts; a picture at most the
// largest accepted picture's pixels and a little more.
constexpr size_t kMaxScriptEntry = size_t{16} << 20;
constexpr size_t kMaxPictureEntry = size_t{80} << 20;
// Reads one entry whole, checking it lies inside the archive file and is at most `limit`
// bytes.
bool readEntry(const EntryRef& ref, std::vector<uint8_t>& out, std::string& why,
               size_t limit = kMaxPictureEntry);

// Finds a compiled script (append archives 9..1 first, then script archives 2..0), reads
// it and undoes the scrambling. -> false when no archive holds it, or (reported) when it
// cannot be read. readMarkBase is the record's; fromAppend tells where it came from.
bool readScriptEntry(const std::string& name, std::vector<uint8_t>& out, int& readMarkBase,
                     bool* fromAppend = nullptr);

// A pixel image of the named picture, or -1 when no image archive holds it (or, reported,
// when it cannot be decoded). The second form exists for callers that mark their loads.
int loadImage(const std::string& name);
int loadImage(const std::string& name, int mark);
bool imageExists(const std::string& name);

// Copy a movie or voice entry into the private temporary folder -> its path, or "".
// Names with a path separator or ".." are refused with a report.
std::string extractMovie(const std::string& name);
std::string extractVoice(const std::string& name);
void deleteExtractedFiles();
void removeExtractionFolder();  // at shutdown: extracted files and the folder itself

struct MusicTrack {
  bool found = false;
  std::string path;  // the music archive
  uint32_t offset = 0;
  uint32_t size = 0;
};
// Track n is the entry "M%02d" of the music archive.
MusicTrack findMusicTrack(int n);

}  // namespace velt::resources
