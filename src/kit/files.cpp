// File-system services: case-insensitive lookup in game folders, temp folder, bounded reads of
// regular files and whole-or-nothing writes.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "kit/kit_local.h"

namespace velt::kit {

// Uses TMPDIR when it is set and non-empty, else /tmp. A trailing slash is added so callers can
// append a file name directly.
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
  // Trying the exact name first avoids reading the folder when the case already matches. Note that
  // stat also succeeds for folders and other entries.
  if (::stat(exact.c_str(), &st) == 0) return exact;
  DIR* d = ::opendir(base.c_str());
  if (!d) return "";
  std::string found;
  // The first entry equal to name, ignoring ASCII case, wins. With several such entries, the
  // result depends on readdir order. An empty result means no match or an unopenable folder.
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
  // Success is judged by the folder existing afterwards, so an existing folder counts as success
  // and ec is not consulted.
  return isDirectory(path);
}

bool isWritableDirectory(const std::string& path) { return isDirectory(path) && ::access(path.c_str(), W_OK) == 0; }

bool isOpticalMedia(const std::string& path) {
  if (path.empty()) return false;
  struct statfs fs;
  // Any statfs failure, such as a missing path, reads as not optical.
  if (::statfs(path.c_str(), &fs) != 0) return false;
  constexpr long kIso9660 = 0x9660;
  constexpr long kUdf = 0x15013346;
  return static_cast<long>(fs.f_type) == kIso9660 || static_cast<long>(fs.f_type) == kUdf;
}

namespace {

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void setWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// Opens a regular file for reading. O_NONBLOCK keeps open() itself from waiting on a FIFO
// (it is refused right after); a regular file reads the same with or without it.
int openRegular(const std::string& path, uint64_t& size, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // ENOENT gets a short fixed text; other failures carry the strerror text.
    setWhy(why, errno == ENOENT ? "not found" : errnoText("cannot be opened"));
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    setWhy(why, errnoText("cannot be read"));
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    setWhy(why, S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file (a pipe or a device)");
    ::close(fd);
    return -1;
  }
  // This is the size at open time. Readers cap their reads by it, because the file can still
  // change afterwards.
  size = uint64_t(st.st_size);
  return fd;
}

// Reads up to n bytes at offset; -> bytes read, or -1 on an error.
ssize_t readUpTo(int fd, uint64_t offset, uint8_t* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    // pread leaves the file offset alone, so reads at different offsets do not depend on each
    // other's order.
    const ssize_t r = ::pread(fd, data + done, n - done, off_t(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file ends the loop early, so a result below n means the file holds fewer bytes.
    if (r == 0) break;
    done += size_t(r);
  }
  return ssize_t(done);
}

bool readBounded(const std::string& path, std::vector<uint8_t>& out, size_t limit, bool head, std::string* why) {
  out.clear();
  uint64_t size = 0;
  const int fd = openRegular(path, size, why);
  if (fd < 0) return false;
  // Head mode never refuses a large file and reads only its first limit bytes. For example, with
  // limit 100 and size 250, readFile fails while readFileHead returns 100 bytes.
  if (!head && size > limit) {
    setWhy(why, "is " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                    " this file may have");
    ::close(fd);
    return false;
  }
  // The size may change under us; read what is there, never more than the bound.
  const size_t want = size_t(std::min<uint64_t>(size, limit));
  out.resize(want);
  const ssize_t got = readUpTo(fd, 0, out.data(), want);
  // close may change errno, so the read error is saved first and restored for errnoText.
  const int err = errno;
  ::close(fd);
  if (got < 0) {
    errno = err;
    setWhy(why, errnoText("read error"));
    out.clear();
    return false;
  }
  // Shrinks out to what was actually read, for a file that got shorter after fstat.
  out.resize(size_t(got));
  return true;
}

}  // namespace

bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string* why, size_t limit) {
  return readBounded(path, out, limit, false, why);
}

bool readFileHead(const std::string& path, std::vector<uint8_t>& out, size_t count, std::string* why) {
  return readBounded(path, out, count, true, why);
}

// The current mapping is unmapped before taking the other's pointer and size. The other object is
// left empty, so its close does nothing.
MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
  if (this != &o) {
    close();
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
  }
  return *this;
}

bool MappedFile::open(const std::string& path, std::string* why) {
  close();
  uint64_t size = 0;
  const int fd = openRegular(path, size, why);
  if (fd < 0) return false;
  // Sizes above half of SIZE_MAX are refused before the size_t cast.
  if (size > SIZE_MAX / 2) {
    setWhy(why, "too large to map");
    ::close(fd);
    return false;
  }
  // An empty file succeeds with data_ null and size_ 0, with no mmap call.
  if (size > 0) {
    // MAP_PRIVATE with PROT_WRITE lets callers change the bytes in memory. Those changes are
    // private copies and never reach the file.
    void* p = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      setWhy(why, errnoText("cannot be mapped"));
      ::close(fd);
      return false;
    }
    data_ = static_cast<uint8_t*>(p);
    size_ = size_t(size);
  }
  ::close(fd);  // the mapping keeps the file
  return true;
}

void MappedFile::close() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool InFile::open(const std::string& path, std::string* why) {
  close();
  fd_ = openRegular(path, size_, why);
  return fd_ >= 0;
}

void InFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool InFile::readAt(uint64_t offset, void* data, size_t n, std::string* why) {
  if (fd_ < 0) {
    setWhy(why, "not open");
    return false;
  }
  // Checking offset first keeps size_ - offset from wrapping. For example, with size_ 100, offset
  // 90 and n 20, the call fails because 20 > 10.
  if (offset > size_ || n > size_ - offset) {
    setWhy(why, std::to_string(n) + " bytes at offset " + std::to_string(offset) + " run past the end (" +
                    std::to_string(size_) + " bytes)");
    return false;
  }
  const ssize_t got = readUpTo(fd_, offset, static_cast<uint8_t*>(data), n);
  if (got < 0) {
    setWhy(why, errnoText("read error"));
    return false;
  }
  // A short read is reported as failure rather than handing back partial data.
  if (size_t(got) != n) {
    setWhy(why, "the file ended early (it changed while being read)");
    return false;
  }
  return true;
}

namespace {

// Examples: "a" gives ".", "/a" gives "/", and "x/y/a" gives "x/y".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Mode for a new file: what the old one had, else what the umask leaves of 0666.
mode_t newFileMode(const std::string& target) {
  struct stat st;
  // lstat means a symlink at the target is not S_ISREG, so it gets the umask default rather than
  // the mode of what it points to.
  if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  // The umask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A rename or removal is on disk only once its folder is.
void syncFolder(const std::string& path) {
  const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Folder sync is best effort: open and fsync failures are ignored.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool OutFile::open(const std::string& path, std::string* why) {
  // Any earlier temp file is closed and deleted before a new one is started.
  discard();
  error_.clear();
  target_ = path;
  const std::string dir = folderOf(path);
  // A short random name, so every target name that fits the folder can be written; created
  // with O_EXCL | O_NOFOLLOW, so nothing planted in the folder is ever written through.
  std::random_device rd;
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 32; ++attempt) {
    std::string name = ".vt";
    // Eight characters from 36 are drawn per name. On EEXIST a new name is drawn, up to 32 tries.
    for (int i = 0; i < 8; ++i) name.push_back(kChars[rd() % 36]);
    const std::string temp = dir + "/" + name + ".tmp";
    // Mode 0600 applies while writing; commit sets the final mode from the target.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = temp;
      return true;
    }
    // Any error other than a name clash, such as a missing or read-only folder, ends the attempts
    // at once.
    if (errno != EEXIST) {
      setWhy(why, errnoText(("cannot write in the folder " + dir).c_str()));
      return false;
    }
  }
  setWhy(why, "cannot make a temporary file in the folder " + dir);
  return false;
}

bool OutFile::write(const void* data, size_t n) {
  if (fd_ < 0) return false;
  // After a failed write every later write is refused, and commit reports that first error.
  if (!error_.empty()) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = errnoText("write error");
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

bool OutFile::commit(std::string* why) {
  if (fd_ < 0) {
    setWhy(why, error_.empty() ? "not open" : error_);
    return false;
  }
  // Each step runs only if all earlier ones succeeded. close always runs and fd_ is reset, so the
  // descriptor is released even after an error.
  if (error_.empty() && ::fchmod(fd_, newFileMode(target_)) != 0) error_ = errnoText("cannot set the file mode");
  if (error_.empty() && ::fsync(fd_) != 0) error_ = errnoText("cannot flush to disk");
  if (::close(fd_) != 0 && error_.empty()) error_ = errnoText("write error");
  fd_ = -1;
  // rename replaces the target in one step on the same file system. That is why the temp file is
  // made in the target's folder.
  if (error_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) error_ = errnoText("cannot replace the file");
  if (!error_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
    setWhy(why, error_);
    return false;
  }
  temp_.clear();
  // The rename itself lives in the folder: flush that too, so a crash keeps the new file.
  syncFolder(target_);
  return true;
}

void OutFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool writeFile(const std::string& path, const void* data, size_t size, std::string* why) {
  OutFile out;
  if (!out.open(path, why)) return false;
  // The write result can be ignored here: a failed write sets error_, and commit then fails with
  // it.
  out.write(data, size);
  return out.commit(why);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool renameFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  syncFolder(to);
  return true;
}

bool removeFile(const std::string& path) {
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) != 0) return errno == ENOENT;
  syncFolder(path);
  return true;
}

bool pictureSizeAllowed(int64_t width, int64_t height) {
  // Each side is checked before the multiplication runs, so the product is only computed from
  // bounded sides.
  return width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide &&
         width * height <= kMaxPicturePixels;
}

}  // namespace velt::kit
