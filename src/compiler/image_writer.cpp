// The compiled script image writer.
#include "compiler/image_writer.h"

namespace velt::compiler {

namespace {

// Stores the low byte first and keeps only the low 16 bits of `v`.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  put16(out, at, v & 0xFFFF);
  put16(out, at + 2, v >> 16);
}

}  // namespace

// `total` is the size of everything after the header. For example, 100 code bytes, two labels,
// strings "AB" and "C" and names "L1" and "L2" give 100 + 4 + 3 + 2 + 3 + 3 = 115.
std::vector<uint8_t> buildScriptImage(const std::vector<uint8_t>& code,
                                      const std::vector<std::string>& strings,
                                      const std::vector<uint16_t>& labelOffsets,
                                      const std::vector<std::string>& labelNames,
                                      int sourceLines) {
  size_t total = code.size() + 2 * labelOffsets.size();
  for (const auto& s : strings) total += s.size() + 1;
  for (const auto& s : labelNames) total += s.size() + 1;

  // The header starts zeroed, so bytes 14 and 15 stay 0. Counts wider than 16 bits keep only their
  // low bits.
  std::vector<uint8_t> out(kImageHeaderSize, 0);
  out.reserve(kImageHeaderSize + total);
  put32(out, 0, static_cast<uint32_t>(total));
  put32(out, 4, static_cast<uint32_t>(code.size()));
  put16(out, 8, static_cast<uint32_t>(strings.size()));
  put16(out, 10, static_cast<uint32_t>(labelOffsets.size()));
  put16(out, 12, static_cast<uint32_t>(sourceLines));
  out.insert(out.end(), code.begin(), code.end());
  // Label offsets follow the code as 16-bit little-endian values. Their count comes from
  // `labelOffsets`, not from `labelNames`.
  for (uint16_t off : labelOffsets) {
    out.push_back(static_cast<uint8_t>(off & 0xFF));
    out.push_back(static_cast<uint8_t>(off >> 8));
  }
  for (const auto& s : strings) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  for (const auto& s : labelNames) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  return out;
}

}  // namespace velt::compiler
