// Fuzz target: the slot file and global file readers over any bytes. The first byte picks
// the thumbnail size, so files of many sizes reach the header and bank checks.
#include <cstdint>
#include <memory>
#include <string>

#include "system/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt::system;
  static auto vars = std::make_unique<SlotVars>();
  std::string why;
  SlotHeader h;
  // Whole input as a slot with the thumbnail size that fits it, and as a global file.
  int w = 0, hgt = 0;
  if (size > kSlotFixed && (size - kSlotFixed) % 4 == 0) {
    w = static_cast<int>((size - kSlotFixed) / 4);
    hgt = 1;
  }
  readSlotFile(data, size, w, hgt, SlotLimits{}, h, *vars, why);
  if (size >= kHeaderSize) {
    parseHeader(data, h, why);
    slotLabel(data, size);
  }
  if (checkGlobalFile(data, size, why)) {
    GlobalParts g;
    readGlobalFile(data, g);
  }
  // A short input stands for the header block's start: padded with zeros.
  if (size < kHeaderSize) {
    std::vector<uint8_t> block(kHeaderSize, 0);
    std::copy(data, data + size, block.begin());
    parseHeader(block.data(), h, why);
    std::vector<uint8_t> slot(kSlotFixed, 0);
    std::copy(block.begin(), block.end(), slot.begin());
    readSlotFile(slot.data(), slot.size(), 0, 0, SlotLimits{}, h, *vars, why);
  }
  return 0;
}
