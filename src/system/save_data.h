// The save file formats: the global save file and the slot files, byte for byte, and the checks
// a file must pass before anything is taken from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/variables.h"

namespace velt::system {

// Global save file.
constexpr size_t kGlobalSize = 78629;
constexpr size_t kGlobalReadMarks = 4;       // 65536 bytes
constexpr size_t kGlobalSeenFlags = 65540;   // 2048
constexpr size_t kGlobalThirdFlags = 67588;  // 512
constexpr size_t kGlobalBits = 68100;        // E0..E999, 125 bytes
constexpr size_t kGlobalSettings = 68225;    // G0..G99, 400 bytes
constexpr size_t kGlobalChecksum = 68625;    // over bytes 0..68624
constexpr size_t kGlobalBytes = 68629;       // B20000..B29999, 10000 bytes
constexpr size_t kThirdFlagBytes = 512;
constexpr int kGlobalByteFirst = 20000;
constexpr int kGlobalByteCount = 10000;
constexpr int kSettingCount = 100;

// Slot file: the header block, the thumbnail, then the variable blocks.
constexpr size_t kHeaderSize = 32768;
constexpr size_t kSlotFixed = 100018;      // header and variable blocks
constexpr size_t kVarBlocks = 67250;       // from the end of the thumbnail
constexpr size_t kVarV = 0, kVarB = 20000, kVarF = 50000, kVarD = 51250, kVarR = 55250, kVarL = 59250,
                 kVarS = 63250;
constexpr int kMaxSlot = 200;

// The engine's CRC of the global file: the common reflected table, start 0, no final inversion.
uint32_t saveChecksum(const uint8_t* data, size_t size);

// The parts of the global file that live in memory.
struct GlobalParts {
  std::array<uint8_t, core::kReadMarkCount / 8> readMarks{};
  std::array<uint8_t, core::kSeenFlagCount / 8> seenFlags{};
  std::array<uint8_t, kThirdFlagBytes> thirdFlags{};
  std::array<uint8_t, 125> bits{};  // E bank
  std::array<int32_t, kSettingCount> settings{};
  std::array<uint8_t, kGlobalByteCount> globalBytes{};
};

// Builds the file to write into `file`. `file` holds the previous file when it was sound (its
// first four bytes are kept and, with `merge`, its flag areas OR-ed with memory's); empty or of
// another size, a new file is made. The flag areas are copied when `merge` is false.
void buildGlobalFile(std::vector<uint8_t>& file, const GlobalParts& mem, bool merge);
// Checks size and checksum. -> false with the reason; `out` is then untouched.
bool checkGlobalFile(const uint8_t* data, size_t size, std::string& why);
// The parts of a checked file.
void readGlobalFile(const uint8_t* data, GlobalParts& out);

// One backlog entry as a slot keeps it.
struct SavedLogEntry {
  std::string sprites, background, speakerVoice, text;
};

// The texts of the header block, in their order in the file (CP932).
struct SlotHeader {
  std::string label;
  std::string script;
  std::array<std::string, 10> callScripts;
  std::string background, overlay, mask;
  std::array<std::string, 40> sprites;
  std::string windowText;
  std::string lastVoice;
  std::string thumbnailName;
  std::string message;
  std::array<std::string, 6> names;  // name table entries 4..9 (9: the chapter title)
  std::string loopEffect;
  std::array<std::string, 32> objects;
  std::string face, windowVariant, speaker, voice, backgroundAnim, backgroundVoice;
  std::array<std::string, 5> marks;
  std::vector<SavedLogEntry> backlog;  // newest first; on writing, as many as fit
};

// The variable banks a slot carries (the whole bank record; E, G and the marks are not in it).
using SlotVars = core::Banks;

// The header block (32768 bytes). Entries that do not fit whole are left out (not counted);
// `written` tells how many were counted.
void buildHeader(const SlotHeader& h, uint8_t* block, int* written = nullptr);
// Parses a header block: every text must end inside the block and `backlogCount` entries
// must follow. -> false with the reason.
bool parseHeader(const uint8_t* block, SlotHeader& h, std::string& why);

// The whole slot file of a W x H thumbnail (pixels B, G, R, A; W*H*4 bytes, or empty for zero).
std::vector<uint8_t> buildSlotFile(const SlotHeader& h, const std::vector<uint8_t>& thumbnail, int thumbW,
                                   int thumbH, const SlotVars& vars);
size_t slotFileSize(int thumbW, int thumbH);

// The limits a slot's interpreter values must keep to before a load may use them.
struct SlotLimits {
  int maxCallDepth = 10;
  int maxBlockDepth = 9;
  int codeCapacity = 60000;
};

// Reads and checks a whole slot file: size, header texts, and the interpreter's values
// S800..S850. Nothing is taken from a file that fails. `vars` receives every block as stored.
bool readSlotFile(const uint8_t* data, size_t size, int thumbW, int thumbH, const SlotLimits& limits,
                  SlotHeader& h, SlotVars& vars, std::string& why);
// Only the label of a slot file (the first text), or "" when the block has none.
std::string slotLabel(const uint8_t* data, size_t size);

// "save%02d.sav": slot 9 is save09.sav, slot 100 save100.sav; 0 is the global file.
std::string slotFileName(int n);

}  // namespace velt::system
