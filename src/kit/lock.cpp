// Single-instance lock: flock on a file in the runtime folder, released when the process ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "kit/kit_local.h"

namespace velt::kit {
namespace {
int lockFd = -1;
}

bool acquireInstanceLock(const std::string& name) {
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = (rt && *rt) ? std::string(rt) + "/velt" : "/tmp/velt-" + std::to_string(::getuid());
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string path = dir + "/" + name + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no runtime folder to lock in: do not refuse to play
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lockFd = fd;
  return true;
}

void releaseInstanceLock() {
  if (lockFd >= 0) {
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    lockFd = -1;
  }
}

}  // namespace velt::kit
