// Files that must never be lost or torn: whole-file writes through a fresh temporary file in
// the same folder, renames and removals that reach the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "kit/kit_local.h"

namespace velt::kit {

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename or removal is on disk only once its folder is.
bool syncFolder(const std::string& path) {
  const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

bool writeFileWhole(const std::string& path, const void* data, size_t size, std::string* why) {
  static std::mt19937_64 rng{std::random_device{}()};
  const std::string folder = folderOf(path);
  std::string temp;
  int fd = -1;
  // A new name each try, created exclusively and never through a link planted there.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "/.velt-%012llx.tmp", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    temp = folder + suffix;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (why) *why = std::string("cannot create a file in ") + folder + ": " + std::strerror(errno);
    return false;
  }
  bool ok = writeAll(fd, static_cast<const uint8_t*>(data), size);
  int err = ok ? 0 : errno;
  if (ok && ::fsync(fd) != 0) ok = false, err = errno;
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    if (why) *why = std::strerror(err);
    return false;
  }
  syncFolder(path);
  return true;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool renameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  syncFolder(to);
  return true;
}

bool removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return errno == ENOENT;
  syncFolder(path);
  return true;
}

}  // namespace velt::kit
