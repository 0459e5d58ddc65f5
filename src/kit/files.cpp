// File-system services: case-insensitive lookup in game folders, temp folder, whole-file I/O.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "kit/kit_local.h"

namespace velt::kit {

std::string tempDir() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string findFileNoCase(const std::string& dir, const std::string& name) {
  std::string base = dir.empty() ? "." : dir;
  std::string exact = base + "/" + name;
  struct stat st;
  if (::stat(exact.c_str(), &st) == 0) return exact;
  DIR* d = ::opendir(base.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = base + "/" + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirectory(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return isDirectory(path);
}

bool isWritableDirectory(const std::string& path) { return isDirectory(path) && ::access(path.c_str(), W_OK) == 0; }

bool isOpticalMedia(const std::string& path) {
  if (path.empty()) return false;
  struct statfs fs;
  if (::statfs(path.c_str(), &fs) != 0) return false;
  constexpr long kIso9660 = 0x9660;
  constexpr long kUdf = 0x15013346;
  return static_cast<long>(fs.f_type) == kIso9660 || static_cast<long>(fs.f_type) == kUdf;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool writeFile(const std::string& path, const void* data, size_t size) {
  // Write beside the target and rename over it, so a crash never leaves half a file.
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = (std::fflush(f) == 0) && ok;
  ok = (::fsync(::fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace velt::kit
