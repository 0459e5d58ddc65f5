// Helpers shared by the tests: scratch folders, running the built programs, small files.
#pragma once

#include <string>
#include <vector>

#include "core/report.h"

namespace velt::test {

// A fresh empty folder under the build tree, removed when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name = "t");
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string binDir();     // the build folder (velt, velt-tool)
std::string sourceDir();  // the source tree

struct RunResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;  // stdout and stderr together
};
// Runs a program with arguments (no shell), optionally in a working folder.
RunResult run(const std::vector<std::string>& argv, const std::string& cwd = "");

// Collects every report while it lives, then puts the previous sink back.
struct Reports {
  std::vector<std::string> texts;
  ReportSink old;
  Reports() {
    old = setReportSink([this](int, const std::string& t) { texts.push_back(t); });
  }
  ~Reports() { setReportSink(old); }
};

void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

}  // namespace velt::test
