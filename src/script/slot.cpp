// Script slots and the reader of compiled script images.
#include "script/slot.h"

#include <cstring>

#include "core/bytes.h"
#include "kit/encoding.h"

namespace velt::script {


// Shared by the loader, the interpreter and the read-mark code; resetSlots also sets readMarkBase
// back to -1.
Slots slots;

void resetSlots() { slots = Slots{}; }

namespace {

// Reads `count` zero-terminated texts from [pos, end); false when one runs past the end.
bool readTexts(const uint8_t* data, size_t& pos, size_t end, int count,
               std::vector<std::string>& out) {
  // The list is cleared first, so on failure its size counts the texts found before the break,
  // which the callers put in their error text.
  out.clear();
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // The search is bounded by end; when pos has reached end there is nothing to search and the
    // read fails.
    const void* zero = pos < end ? std::memchr(data + pos, 0, end - pos) : nullptr;
    if (!zero) return false;
    size_t len = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (data + pos));
    out.emplace_back(reinterpret_cast<const char*>(data + pos), len);
    // The terminator is skipped too, so pos lands on the first byte of the next text.
    pos += len + 1;
  }
  return true;
}

}  // namespace

void indexLabels(ScriptSlot& slot) {
  // emplace keeps the first entry, so names that differ only in case, such as "Start" and "START",
  // both resolve to the lower index.
  slot.labelIndex.clear();
  for (size_t i = 0; i < slot.labelNames.size(); ++i)
    slot.labelIndex.emplace(kit::upperCp932(slot.labelNames[i]), static_cast<int>(i));
}

bool parseScriptImage(const uint8_t* data, size_t size, ScriptSlot& slot, std::string& why) {
  // The header is four bytes of the data size after the header, four of the code size, then two
  // each for string, label and source-line counts; bytes 14 and 15 are not read.
  constexpr size_t kHeader = 16;
  if (!data || size < kHeader) {
    why = "image shorter than its 16-byte header";
    return false;
  }
  const uint32_t total = get32(data);
  const uint32_t codeSize = get32(data + 4);
  const int stringCount = get16(data + 8);
  const int labelCount = get16(data + 10);
  const int sourceLines = get16(data + 12);
  // Subtracting is done only after size has been checked to be at least 16, so the comparison
  // cannot wrap.
  if (total > size - kHeader) {
    why = "image truncated: header says " + std::to_string(total) + " bytes follow, " +
          std::to_string(size - kHeader) + " do";
    return false;
  }
  const size_t end = kHeader + total;
  // A code area of 0 bytes is refused, because it would have no end mark.
  if (codeSize == 0) {
    why = "empty code area (no end mark)";
    return false;
  }
  if (codeSize > static_cast<uint32_t>(kCodeCapacity)) {
    why = "code area of " + std::to_string(codeSize) + " bytes is over the limit of " +
          std::to_string(kCodeCapacity);
    return false;
  }
  if (codeSize > total) {
    why = "code area of " + std::to_string(codeSize) + " bytes runs past the image end";
    return false;
  }
  if (labelCount > kMaxLabels) {
    why = std::to_string(labelCount) + " labels, over the limit of " + std::to_string(kMaxLabels);
    return false;
  }
  size_t pos = kHeader + codeSize;
  // Each label offset takes two bytes: 3 labels need 6 bytes between the end of the code area and
  // end.
  if (2u * static_cast<size_t>(labelCount) > end - pos) {
    why = "label offset table runs past the image end";
    return false;
  }
  std::array<uint16_t, kMaxLabels> offsets{};
  for (int i = 0; i < labelCount; ++i) {
    offsets[static_cast<size_t>(i)] = get16(data + pos + 2 * static_cast<size_t>(i));
    // Every offset must fall inside the code area, so a jump to any label lands on a byte of code.
    if (offsets[static_cast<size_t>(i)] >= codeSize) {
      why = "label " + std::to_string(i) + " points outside the code area (" +
            std::to_string(offsets[static_cast<size_t>(i)]) + ")";
      return false;
    }
  }
  pos += 2 * static_cast<size_t>(labelCount);
  // The texts go into locals and are moved in only after every check has passed, so a failed parse
  // leaves the slot as it was.
  std::vector<std::string> strings, labelNames;
  if (!readTexts(data, pos, end, stringCount, strings)) {
    why = "string table truncated: " + std::to_string(stringCount) + " strings announced, " +
          std::to_string(strings.size()) + " found";
    return false;
  }
  if (!readTexts(data, pos, end, labelCount, labelNames)) {
    why = "label names truncated: " + std::to_string(labelCount) + " announced, " +
          std::to_string(labelNames.size()) + " found";
    return false;
  }

  // Only the code area is copied. pc, name and currentLine are not touched here, and offsets past
  // labelCount stay 0.
  slot.code.assign(data + kHeader, data + kHeader + codeSize);
  slot.codeSize = static_cast<int>(codeSize);
  slot.strings = std::move(strings);
  slot.labelNames = std::move(labelNames);
  indexLabels(slot);
  slot.labelOffsets = offsets;
  slot.labelCount = labelCount;
  slot.sourceLines = sourceLines;
  return true;
}

}  // namespace velt::script
