// Script slots: the loaded form of a compiled script image.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velt::script {

constexpr int kSlotCount = 4;
constexpr int kCodeCapacity = 60000;
constexpr int kMaxLabels = 256;

// Slot 0 runs the story, slot 1 sub-scripts and data files, slot 3 run-time expressions.
// Wiped: a slot's contents when an image is loaded into it; all slots by resetSlots().
struct ScriptSlot {
  std::vector<uint8_t> code;             // the code area (at most kCodeCapacity bytes)
  int codeSize = 0;
  std::vector<std::string> strings;      // CP932
  std::vector<std::string> labelNames;   // CP932; looked up ignoring letter case
  // The label names upper-cased once when the image is loaded, each to its first index, so
  // a jump costs the same in a script of 30 labels or of 250.
  std::unordered_map<std::string, int> labelIndex;
  std::array<uint16_t, kMaxLabels> labelOffsets{};
  int labelCount = 0;
  int sourceLines = 0;
  int pc = 0;
  std::string name;                      // upper-cased script name
  int currentLine = 0;
};

struct Slots {
  std::array<ScriptSlot, kSlotCount> slot;
  int readMarkBase = -1;  // of the script in slot 0; below 0: no read marks
};
extern Slots slots;

void resetSlots();

// Builds the slot's upper-cased label index from its label names.
void indexLabels(ScriptSlot& slot);

// Fills `slot` from a whole (descrambled) compiled image. Checks every count, size and
// offset against the image; on failure leaves the slot untouched, sets `why` and returns
// false. Code over 60000 bytes or over 256 labels is refused.
bool parseScriptImage(const uint8_t* data, size_t size, ScriptSlot& slot, std::string& why);

}  // namespace velt::script
