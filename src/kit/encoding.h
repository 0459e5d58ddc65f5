// Text conversion between the engine's CP932 bytes and UTF-8 at the program's edges.
#pragma once

#include <string>
#include <string_view>

namespace velt::kit {

// Invalid sequences become '?' so a broken name can still be shown.
std::string toCp932(std::string_view utf8);
std::string toUtf8(std::string_view cp932);
// For engine constants written as u8"..." literals.
inline std::string toCp932(std::u8string_view utf8) {
  return toCp932(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}
// Strict forms: false when the input is not valid in its encoding.
bool utf8ToCp932(std::string_view utf8, std::string& out);
bool cp932ToUtf8(std::string_view cp932, std::string& out);
// Is b the first byte of a two-byte CP932 character?
inline bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// UTF-8 text made safe for a terminal: control characters (C0, DEL and the C1 range) become
// "\xNN" or "\u00NN", so no name can move the cursor, clear the
// screen or fake another line. Bytes that are not valid UTF-8 become "\xNN" too.
std::string printable(std::string_view utf8);
// Upper-cases ASCII letters only, leaving both bytes of double-byte characters alone.
std::string upperCp932(std::string_view s);

}  // namespace velt::kit
