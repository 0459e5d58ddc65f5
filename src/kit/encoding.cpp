// CP932 <-> UTF-8 through glibc iconv.
#include "kit/encoding.h"

#include <iconv.h>

#include <cerrno>

namespace velt::kit {
namespace {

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
    out.append(buf.data(), buf.size() - dstLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      ok = false;
      if (strict) break;
      // Skip one byte of the bad sequence and mark it.
      out.push_back('?');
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

std::string upperCp932(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (isLeadByte(c)) {
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace velt::kit
