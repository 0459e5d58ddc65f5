// The compiled script image writer: code, labels and strings into one byte block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt::compiler {

constexpr int kImageHeaderSize = 16;

// Header (size after the header, code size, string count, label count, source lines, 0),
// the code area, the label offsets, the strings and the label names, each text followed
// by a zero byte. Counts must fit their 16-bit fields (the compiler checks them).
std::vector<uint8_t> buildScriptImage(const std::vector<uint8_t>& code,
                                      const std::vector<std::string>& strings,
                                      const std::vector<uint16_t>& labelOffsets,
                                      const std::vector<std::string>& labelNames,
                                      int sourceLines);

}  // namespace velt::compiler
