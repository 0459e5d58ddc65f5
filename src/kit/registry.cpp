// The registry as an INI file: "[key\section]" headers and "name=value" lines, UTF-8 text.
//
// The file is parsed once and kept; it is parsed again only when it changed on disk (its
// inode, size or time differ), so start-up's many reads cost one parse. Every write goes
// through the whole-or-nothing file writer. A file that exists but cannot be read (no
// permission, not a regular file, too large) is left alone: its values read as defaults and
// writes fail with the reason, so a passing problem never wipes every game's settings.
// A readable file with damaged lines keeps what it can; those lines go at the next write.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kit/encoding.h"
#include "kit/kit_local.h"

namespace velt::kit {
namespace {

// A settings file this large is not ours; better to report it than to parse it every start.
constexpr size_t kMaxRegistryFile = size_t{16} << 20;

using Section = std::vector<std::pair<std::string, std::string>>;  // in file order
using Ini = std::vector<std::pair<std::string, Section>>;

// The parsed file and what it looked like on disk when parsed. Wiped by configure (a
// different settings folder) through the path check.
struct RegistryCache {
  std::string path;
  bool loaded = false;
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  std::string problem;  // "" when usable
  Ini ini;
  int loads = 0;
};
RegistryCache cache;

Ini parseIni(const std::string& text) {
  Ini ini;
  Section* cur = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.rfind(']');
      if (close == std::string_view::npos) continue;
      ini.emplace_back(std::string(line.substr(1, close - 1)), Section{});
      cur = &ini.back().second;
      continue;
    }
    const size_t eq = line.find('=');
    if (!cur || eq == std::string_view::npos) continue;
    cur->emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return ini;
}

bool sameFile(const struct stat& st) {
  return cache.exists && st.st_dev == cache.dev && st.st_ino == cache.ino && st.st_size == cache.size &&
         st.st_mtim.tv_sec == cache.mtime.tv_sec && st.st_mtim.tv_nsec == cache.mtime.tv_nsec;
}

void remember(const struct stat& st) {
  cache.exists = true;
  cache.dev = st.st_dev;
  cache.ino = st.st_ino;
  cache.size = st.st_size;
  cache.mtime = st.st_mtim;
}

// Brings the cache up to date with the file on disk.
void refresh() {
  const std::string path = registryPath();
  if (cache.path != path) {
    resetRegistryCache();
    cache.path = path;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      // No file yet: every value has its default, and the first write makes it.
      if (!cache.loaded || cache.exists || !cache.problem.empty()) {
        cache.ini.clear();
        cache.problem.clear();
        cache.exists = false;
        cache.loaded = true;
      }
      return;
    }
    cache.ini.clear();
    cache.loaded = true;
    cache.exists = false;
    cache.problem = std::string("cannot be read: ") + std::strerror(errno);
    return;
  }
  if (cache.loaded && cache.problem.empty() && sameFile(st)) return;
  std::vector<uint8_t> bytes;
  std::string why;
  cache.loaded = true;
  ++cache.loads;
  if (!readFile(path, bytes, &why, kMaxRegistryFile)) {
    cache.ini.clear();
    cache.exists = false;
    cache.problem = why + "; it is left as it is and settings are not saved";
    return;
  }
  cache.problem.clear();
  cache.ini = parseIni(std::string(bytes.begin(), bytes.end()));
  remember(st);
}

bool writeIni(std::string* why) {
  std::string out;
  for (const auto& [name, sec] : cache.ini) {
    out += "[" + name + "]\n";
    for (const auto& [k, v] : sec) out += k + "=" + v + "\n";
    out += "\n";
  }
  std::error_code ec;
  std::filesystem::create_directories(settingsDir(), ec);
  std::string reason;
  if (!writeFile(cache.path, out.data(), out.size(), &reason)) {
    if (why) *why = cache.path + ": settings not saved (" + reason + ")";
    cache.loaded = false;  // read the file again next time: it is what it was
    return false;
  }
  struct stat st;
  if (::stat(cache.path.c_str(), &st) == 0) remember(st);
  return true;
}

std::string sectionName(const std::string& key, const std::string& section) {
  return toUtf8(key) + "\\" + toUtf8(section);
}

// Values are single lines: a line break in a value would start a new line of the file.
std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

bool lookup(const std::string& key, const std::string& section, const std::string& name, std::string& value) {
  refresh();
  const std::string sn = sectionName(key, section);
  const std::string vn = toUtf8(name);
  for (const auto& [s, sec] : cache.ini)
    if (s == sn)
      for (const auto& [k, v] : sec)
        if (k == vn) {
          value = toCp932(v);
          return true;
        }
  return false;
}

bool store(const std::string& key, const std::string& section, const std::string& name, const std::string& value,
           std::string* why) {
  refresh();
  if (!cache.problem.empty()) {
    if (why) *why = cache.path + ": " + cache.problem;
    return false;
  }
  const std::string sn = oneLine(sectionName(key, section));
  const std::string vn = oneLine(toUtf8(name));
  const std::string vv = oneLine(toUtf8(value));
  Section* sec = nullptr;
  for (auto& [s, body] : cache.ini)
    if (s == sn) {
      sec = &body;  // the first of a repeated section, the one lookups read
      break;
    }
  if (!sec) {
    cache.ini.emplace_back(sn, Section{});
    sec = &cache.ini.back().second;
  }
  for (auto& [k, v] : *sec)
    if (k == vn) {
      if (v == vv) return true;
      v = vv;
      return writeIni(why);
    }
  sec->emplace_back(vn, vv);
  return writeIni(why);
}

}  // namespace

std::string settingsDir() {
  if (!options().configDir.empty()) return options().configDir;
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && *x) return std::string(x) + "/velt";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.config/velt";
}

std::string registryPath() { return settingsDir() + "/registry.ini"; }

void resetRegistryCache() {
  const int loads = cache.loads;
  cache = RegistryCache{};
  cache.loads = loads;
}

std::string registryProblem() {
  refresh();
  return cache.problem;
}

int registryLoads() { return cache.loads; }

std::string regReadString(const std::string& key, const std::string& section, const std::string& name,
                          const std::string& def) {
  std::string v;
  return lookup(key, section, name, v) ? v : def;
}

int regReadInt(const std::string& key, const std::string& section, const std::string& name, int def) {
  std::string v;
  if (!lookup(key, section, name, v)) return def;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  // A number out of int's range is damage, not a setting: it reads as the default.
  if (end == v.c_str() || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return def;
  return static_cast<int>(n);
}

bool regWriteString(const std::string& key, const std::string& section, const std::string& name,
                    const std::string& value, std::string* why) {
  return store(key, section, name, value, why);
}

bool regWriteInt(const std::string& key, const std::string& section, const std::string& name, int value,
                 std::string* why) {
  return store(key, section, name, std::to_string(value), why);
}

}  // namespace velt::kit
