// The game's fixed texts in the user's language: gettext catalogues whose message ids are the
// original texts, so a player in an English locale reads English and everyone else (and the
// C locale of the tests) the texts as given.
#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kit/desktop.h"
#include "kit/encoding.h"

namespace velt::kit {
namespace {
constexpr const char* kDomain = "velt";
bool ready = false;
}  // namespace

void initLocalisation(const std::string& installedLocaleDir) {
  // Only the messages follow the locale: numbers in dumps and data files keep their C form.
  if (!std::setlocale(LC_MESSAGES, "")) {
    // The user's locale is not installed (a minimal system): an English one still means
    // English texts.
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* n : names) {
      const char* v = std::getenv(n);
      if (!v || !*v) continue;
      if (std::strncmp(v, "en", 2) == 0 && std::setlocale(LC_MESSAGES, "C.UTF-8")) setenv("LANGUAGE", "en", 0);
      break;
    }
  }
  // Catalogues built beside the program (an uninstalled build) come first.
  std::string dir = installedLocaleDir;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && std::filesystem::exists(exe.parent_path() / "locale/en/LC_MESSAGES/velt.mo", ec))
    dir = (exe.parent_path() / "locale").string();
  bindtextdomain(kDomain, dir.c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
  ready = true;
}

std::string localTextUtf8(const std::string& utf8) {
  if (!ready || utf8.empty()) return utf8;
  return dgettext(kDomain, utf8.c_str());
}

std::string localText(const std::string& cp932) {
  if (!ready || cp932.empty()) return cp932;
  const std::string utf8 = toUtf8(cp932);
  const char* t = dgettext(kDomain, utf8.c_str());
  if (t == utf8.c_str() || utf8 == t) return cp932;
  return toCp932(t);
}

}  // namespace velt::kit
