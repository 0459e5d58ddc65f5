// Helpers shared by the tests.
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velt::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& name) {
  static std::atomic<int> counter{0};
  path_ = std::string(VELT_BIN_DIR) + "/test-scratch/" + name + "-" + std::to_string(getpid()) + "-" +
          std::to_string(counter++);
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {

// Every test process gets its own runtime folder, so the players that tests start in
// parallel never meet each other's single-instance lock. Tests that check the lock set
// XDG_RUNTIME_DIR themselves.
struct OwnRuntimeDir {
  std::string path;
  OwnRuntimeDir() {
    path = std::string(VELT_BIN_DIR) + "/test-scratch/run-" + std::to_string(getpid());
    std::error_code ec;
    fs::create_directories(path, ec);
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    // The players the tests start speak the games' own texts, whatever the user's locale.
    setenv("LC_ALL", "C", 1);
    unsetenv("LANGUAGE");
  }
  ~OwnRuntimeDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
} ownRuntimeDir;

}  // namespace

std::string binDir() { return VELT_BIN_DIR; }
std::string sourceDir() { return VELT_SOURCE_DIR; }

RunResult run(const std::vector<std::string>& argv, const std::string& cwd) {
  RunResult result;
  int pipefd[2];
  if (pipe(pipefd) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) result.out.append(buf, n);
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace velt::test
