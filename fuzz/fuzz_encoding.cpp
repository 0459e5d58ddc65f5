// Fuzz target: the CP932 and UTF-8 converters, upper-casing and terminal escaping.
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt::kit;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string utf8, back;
  // Text that converts strictly converts back to the same bytes (CP932 has a few
  // characters with two codes; those come back as the other one, still strictly valid).
  if (cp932ToUtf8(in, utf8)) {
    if (!utf8ToCp932(utf8, back)) __builtin_trap();
    std::string again;
    if (!cp932ToUtf8(back, again) || again != utf8) __builtin_trap();
  }
  if (utf8ToCp932(in, back)) {
    std::string again;
    if (!cp932ToUtf8(back, again)) __builtin_trap();
  }
  (void)toUtf8(in);
  (void)toCp932(in);
  const std::string upper = upperCp932(in);
  if (upper.size() != in.size()) __builtin_trap();
  // Nothing printable keeps a control character.
  for (unsigned char c : printable(in))
    if (c < 0x20 || c == 0x7F) __builtin_trap();
  return 0;
}
