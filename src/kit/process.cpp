// The process's place in the system: working folder, environment, the user's folders.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kit/kit.h"

namespace velt::kit {

// A path longer than 4095 bytes makes getcwd fail and the answer is then "."; on success the
// buffer is cut at the terminating zero byte.
bool changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string currentDirectory() {
  std::string buf(4096, '\0');
  if (!::getcwd(buf.data(), buf.size())) return ".";
  buf.resize(buf.find('\0'));
  return buf;
}

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// With XDG_DATA_HOME unset or empty and HOME also unset or empty, the folder is
// "/tmp/.local/share".
std::string userDataDir() {
  const std::string data = environment("XDG_DATA_HOME");
  if (!data.empty()) return data;
  const std::string home = environment("HOME");
  return (home.empty() ? std::string("/tmp") : home) + "/.local/share";
}

}  // namespace velt::kit
