// The player's log: stderr by verbosity, and one file per run in the user's state folder.
#include "kit/log.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

namespace velt::kit {
namespace {

// Per-run log state: `counts` holds one tally per level (0 error, 1 report, 2 info, as in kTag),
// and `file` is null whenever no log file is open.
struct Log {
  int verbosity = 1;
  std::FILE* file = nullptr;
  std::string path;
  int counts[3] = {};
};
Log logState;

// Control characters from outside data must not drive the terminal.
std::string printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Bytes of 0x80 and above pass unchanged, so multibyte text survives; a newline becomes the
    // two characters \n and ESC becomes \x1B.
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, c == '\n' ? "\\n" : "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string stamp(const char* format) {
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &lt);
  return buf;
}

}  // namespace

void setLogVerbosity(int verbosity) { logState.verbosity = std::clamp(verbosity, 0, 2); }
int logVerbosity() { return logState.verbosity; }

std::string logFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // Only an absolute XDG_STATE_HOME is used; a relative one falls back to HOME.
  if (state && *state == '/') return std::string(state) + "/velt";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/state/velt";
}

bool openLogFile(const std::string& folderIn, const std::string& pathIn, int keep, std::string* why) {
  namespace fs = std::filesystem;
  closeLogFile();
  std::string path = pathIn;
  std::error_code ec;
  if (path.empty()) {
    const std::string folder = folderIn.empty() ? logFolder() : folderIn;
    fs::create_directories(folder, ec);
    // Keep the last `keep` runs: this one and keep - 1 before it.
    std::vector<fs::path> old;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string n = e.path().filename().string();
      if (n.rfind("velt-", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".log" && e.is_regular_file(ec))
        old.push_back(e.path());
    }
    // The timestamp in each name sorts by date, so the oldest come first. For example, with keep
    // 3, allowed is 2 and five old logs lose the first three; keep 0 or 1 removes them all.
    std::sort(old.begin(), old.end());
    const size_t allowed = keep > 1 ? static_cast<size_t>(keep - 1) : 0;
    for (size_t i = 0; i + allowed < old.size(); ++i) fs::remove(old[i], ec);
    path = folder + "/velt-" + stamp("%Y%m%d-%H%M%S") + "-" + std::to_string(::getpid()) + ".log";
  }
  // The "e" flag makes the file close-on-exec, so programs started later do not inherit it.
  logState.file = std::fopen(path.c_str(), "we");
  if (!logState.file) {
    if (why) *why = path + ": cannot write the log file";
    return false;
  }
  logState.path = path;
  return true;
}

void closeLogFile() {
  if (logState.file) std::fclose(logState.file);
  logState.file = nullptr;
  logState.path.clear();
}

std::string logFilePath() { return logState.path; }

void logLine(int level, const std::string& text) {
  level = std::clamp(level, 0, 2);
  ++logState.counts[level];
  const std::string line = printable(text);
  // Errors always reach stderr, even at verbosity 0.
  if (level <= logState.verbosity || level == kLogError) std::fprintf(stderr, "velt: %s\n", line.c_str());
  if (logState.file) {
    static const char* kTag[] = {"error", "report", "info"};
    // The file takes every level whatever the verbosity, and is flushed after each line so an
    // abrupt end loses nothing written.
    std::fprintf(logState.file, "%s %s: %s\n", stamp("%H:%M:%S").c_str(), kTag[level], line.c_str());
    std::fflush(logState.file);
  }
}

// Unlike logLine, this does not clamp: a level outside 0..2 reads as 0.
int logCount(int level) { return level >= 0 && level <= 2 ? logState.counts[level] : 0; }
void resetLogCounts() {
  for (int& c : logState.counts) c = 0;
}

}  // namespace velt::kit
