// CP932 <-> UTF-8 through glibc iconv.
#include "kit/encoding.h"

#include <iconv.h>

#include <cerrno>

namespace velt::kit {
namespace {

// Opens a fresh iconv descriptor on every call and converts in chunks. It returns false when the
// descriptor cannot be opened or when any sequence was invalid or cut short. In lenient mode, out
// is still filled either way.
bool convert(const char* to, const char* from, std::string_view in, std::string& out, bool strict) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  std::string buf(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Whatever iconv produced is appended before the error check, so text converted ahead of a bad
    // byte is kept.
    out.append(buf.data(), buf.size() - dstLeft);
    if (r == static_cast<size_t>(-1)) {
      // E2BIG only means the buffer filled up. src and srcLeft already point past the converted
      // part, so looping with an emptied buffer carries on where iconv stopped.
      if (errno == E2BIG) continue;
      ok = false;
      // Strict mode stops at the first bad sequence, leaving out holding the text converted before
      // it.
      if (strict) break;
      // Skip one byte of the bad sequence and mark it.
      out.push_back('?');
      // Lenient mode steps over a single byte. A bad two-byte CP932 character therefore yields '?'
      // followed by whatever its second byte converts to.
      ++src;
      --srcLeft;
    }
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

std::string toCp932(std::string_view utf8) {
  std::string out;
  convert("CP932", "UTF-8", utf8, out, false);
  return out;
}

std::string toUtf8(std::string_view cp932) {
  std::string out;
  convert("UTF-8", "CP932", cp932, out, false);
  return out;
}

bool utf8ToCp932(std::string_view utf8, std::string& out) { return convert("CP932", "UTF-8", utf8, out, true); }
bool cp932ToUtf8(std::string_view cp932, std::string& out) { return convert("UTF-8", "CP932", cp932, out, true); }

std::string printable(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  auto hex = [&](const char* prefix, unsigned v) {
    out += prefix;
    out.push_back(kHex[(v >> 4) & 15]);
    out.push_back(kHex[v & 15]);
  };
  size_t i = 0;
  // Printable ASCII is copied as is and controls are escaped. A multi-byte sequence is copied
  // whole only when its lead and continuation bytes have the UTF-8 shape.
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) {
      hex("\\x", c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
      continue;
    }
    // The length of a well-formed UTF-8 sequence starting here, or 0.
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A sequence that would run past the end counts as invalid. Only its lead byte is escaped, and
    // the walk resumes at the next byte.
    if (n && i + n <= s.size()) {
      for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) n = 0;
    } else {
      n = 0;
    }
    if (!n) {
      hex("\\x", c);
      ++i;
      continue;
    }
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      hex("\\u00", static_cast<unsigned char>(s[i + 1]));  // C1 controls U+0080..U+009F
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string upperCp932(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    // A trail byte can fall in 'a'..'z', so it is skipped. For example, 0x82 0x61 keeps its 0x61.
    if (isLeadByte(c)) {
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace velt::kit
