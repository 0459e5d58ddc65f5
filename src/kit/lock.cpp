// Single-instance lock: one lock per game folder in the user's own runtime folder.
//
// The lock is a folder "<name>-<hash of the game folder's real path>.lock" holding the
// holder's process number in "pid"; the lock itself is flock on that folder's open
// descriptor, which the kernel drops when the process ends. Deleting "pid" (or a cleaner
// sweeping files) cannot release it, and a folder that is not empty cannot be removed from
// under a running player. The runtime folder must belong to the user and be writable by
// nobody else, or another user could hold or swap our locks.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/kit_local.h"

namespace velt::kit {
namespace {

int lockFd = -1;
std::string lockDir;

void setWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// Makes the folder if it is missing (mode 0700) and checks that it is safe to lock in.
bool safeFolder(const std::string& dir, std::string* why) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    setWhy(why, dir + ": cannot make the lock folder (" + std::strerror(errno) + ")");
    return false;
  }
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) {
    setWhy(why, dir + ": cannot examine the lock folder (" + std::strerror(errno) + ")");
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    setWhy(why, dir + ": the lock folder is not a folder (a link or a file is in its place)");
    return false;
  }
  if (st.st_uid != ::getuid()) {
    setWhy(why, dir + ": the lock folder belongs to another user (uid " + std::to_string(st.st_uid) +
                    "); remove it or set XDG_RUNTIME_DIR");
    return false;
  }
  // Our own folder left open to others by an old umask: close it (what others may have put
  // inside is checked the same way when it is used).
  if ((st.st_mode & 022) && ::chmod(dir.c_str(), 0700) != 0) {
    setWhy(why, dir + ": the lock folder may be written by other users; make it private (chmod 700)");
    return false;
  }
  return true;
}

std::string hashText(const std::string& s) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

std::string holderOf(const std::string& dir) {
  std::vector<uint8_t> bytes;
  if (!readFileHead(dir + "/pid", bytes, 32)) return "";
  std::string pid;
  for (uint8_t c : bytes)
    if (c >= '0' && c <= '9') pid.push_back(char(c));
  return pid;
}

}  // namespace

bool acquireInstanceLock(const std::string& name, const std::string& gameDir, std::string* why, bool* busy) {
  if (busy) *busy = false;
  releaseInstanceLock();
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  std::string base;
  if (rt && *rt) {
    base = std::string(rt) + "/velt";
  } else {
    base = tempDir() + "velt-" + std::to_string(::getuid());
    while (base.find("//") != std::string::npos) base.erase(base.find("//"), 1);
  }
  if (!safeFolder(base, why)) return false;
  char real[PATH_MAX];
  const std::string game = ::realpath(gameDir.empty() ? "." : gameDir.c_str(), real) ? real : gameDir;
  const std::string dir = base + "/" + name + "-" + hashText(game) + ".lock";
  if (!safeFolder(dir, why)) return false;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    setWhy(why, dir + ": cannot open the lock (" + std::strerror(errno) + ")");
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      if (busy) *busy = true;
      const std::string pid = holderOf(dir);
      setWhy(why, "another player runs this game" + (pid.empty() ? std::string() : " (process " + pid + ")"));
    } else {
      setWhy(why, dir + ": cannot take the lock (" + std::strerror(err) + ")");
    }
    return false;
  }
  // The folder we locked must still be the one at that path (not removed and made again
  // between open and flock by another starting player).
  struct stat held, now;
  if (::fstat(fd, &held) != 0 || ::lstat(dir.c_str(), &now) != 0 || held.st_ino != now.st_ino ||
      held.st_dev != now.st_dev) {
    ::close(fd);
    if (busy) *busy = true;
    setWhy(why, "another player was starting this game at the same moment");
    return false;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  writeFile(dir + "/pid", pid.data(), pid.size());
  lockFd = fd;
  lockDir = dir;
  return true;
}

void releaseInstanceLock() {
  if (lockFd >= 0) {
    ::unlink((lockDir + "/pid").c_str());
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    lockFd = -1;
    lockDir.clear();
  }
}

}  // namespace velt::kit
