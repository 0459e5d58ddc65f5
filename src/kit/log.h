// The player's log: lines to stderr by verbosity and, for the whole run, to a log file.
#pragma once

#include <string>

namespace velt::kit {

// What a line is: a failure the user must see, a script or resource report, or a note about
// what the player is doing (shown only with --verbose).
enum LogLevel { kLogError = 0, kLogReport = 1, kLogInfo = 2 };

// 0 quiet (failures only on stderr), 1 normal (failures and reports), 2 verbose (all).
void setLogVerbosity(int verbosity);
int logVerbosity();

// The folder of the kept logs: $XDG_STATE_HOME/velt, else ~/.local/state/velt.
std::string logFolder();
// Starts a log file for this run in `folder` ("" = logFolder()) named after the time and the
// process, or at `path` when that is given; older run logs beyond `keep` are removed.
// -> false with the reason when no log file can be written (the run goes on without one).
bool openLogFile(const std::string& folder, const std::string& path, int keep, std::string* why);
void closeLogFile();
std::string logFilePath();  // "" when no file is open

// Text is UTF-8. Each line goes to stderr as "velt: TEXT" (when the verbosity shows its
// level) and to the log file with the time.
void logLine(int level, const std::string& text);
int logCount(int level);  // lines of that level since the start (for --strict)
void resetLogCounts();

}  // namespace velt::kit
