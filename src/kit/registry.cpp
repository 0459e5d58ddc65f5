// The registry as an INI file: "[key\section]" headers and "name=value" lines, UTF-8 text.
//
// The file is read on every access and written whole (atomically) on every write, as the
// engine reads its values at start-up and writes single values rarely. A file that cannot
// be read counts as empty and is replaced by the next write.
#include <sys/file.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "kit/encoding.h"
#include "kit/kit_local.h"

namespace velt::kit {
namespace {

using Section = std::vector<std::pair<std::string, std::string>>;  // in file order
using Ini = std::vector<std::pair<std::string, Section>>;

std::string registryPath() { return settingsDir() + "/registry.ini"; }

Ini readIni() {
  Ini ini;
  std::vector<uint8_t> bytes;
  if (!readFile(registryPath(), bytes)) return ini;
  std::string text(bytes.begin(), bytes.end());
  std::istringstream in(text);
  std::string line;
  Section* cur = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t end = line.rfind(']');
      if (end == std::string::npos) continue;
      ini.emplace_back(line.substr(1, end - 1), Section{});
      cur = &ini.back().second;
      continue;
    }
    size_t eq = line.find('=');
    if (!cur || eq == std::string::npos) continue;
    cur->emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return ini;
}

void writeIni(const Ini& ini) {
  std::string out;
  for (const auto& [name, sec] : ini) {
    out += "[" + name + "]\n";
    for (const auto& [k, v] : sec) out += k + "=" + v + "\n";
    out += "\n";
  }
  std::error_code ec;
  std::filesystem::create_directories(settingsDir(), ec);
  writeFile(registryPath(), out.data(), out.size());
}

std::string sectionName(const std::string& key, const std::string& section) {
  return toUtf8(key) + "\\" + toUtf8(section);
}

bool lookup(const std::string& key, const std::string& section, const std::string& name, std::string& value) {
  std::string sn = sectionName(key, section);
  std::string vn = toUtf8(name);
  for (const auto& [s, sec] : readIni())
    if (s == sn)
      for (const auto& [k, v] : sec)
        if (k == vn) {
          value = toCp932(v);
          return true;
        }
  return false;
}

void store(const std::string& key, const std::string& section, const std::string& name, const std::string& value) {
  Ini ini = readIni();
  std::string sn = sectionName(key, section);
  std::string vn = toUtf8(name);
  std::string vv = toUtf8(value);
  Section* sec = nullptr;
  for (auto& [s, body] : ini)
    if (s == sn) sec = &body;
  if (!sec) {
    ini.emplace_back(sn, Section{});
    sec = &ini.back().second;
  }
  for (auto& [k, v] : *sec)
    if (k == vn) {
      v = vv;
      writeIni(ini);
      return;
    }
  sec->emplace_back(vn, vv);
  writeIni(ini);
}

}  // namespace

std::string settingsDir() {
  if (!options().configDir.empty()) return options().configDir;
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && *x) return std::string(x) + "/velt";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.config/velt";
}

std::string regReadString(const std::string& key, const std::string& section, const std::string& name,
                          const std::string& def) {
  std::string v;
  return lookup(key, section, name, v) ? v : def;
}

int regReadInt(const std::string& key, const std::string& section, const std::string& name, int def) {
  std::string v;
  if (!lookup(key, section, name, v)) return def;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  return (end == v.c_str()) ? def : static_cast<int>(n);
}

void regWriteString(const std::string& key, const std::string& section, const std::string& name,
                    const std::string& value) {
  store(key, section, name, value);
}

void regWriteInt(const std::string& key, const std::string& section, const std::string& name, int value) {
  store(key, section, name, std::to_string(value));
}

}  // namespace velt::kit
