// Shared set-up of the hostile-input tests.
#include "hostile/hostile_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace velt::test {

namespace fs = std::filesystem;

// Runs argv[0] as a path, with no PATH search, and sends both stdout and stderr into one pipe and
// stdin from /dev/null. A failed exec exits with 127. The parent reads until end of file or the
// deadline, and kills the child with SIGKILL when time runs out. wait4 reaps it and fills in its
// peak resident size, and status is -1 when the child ended by a signal.
Measured runMeasured(const std::vector<std::string>& argv, int seconds) {
  Measured m;
  int pipefd[2];
  if (pipe(pipefd) != 0) return m;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // Closing the parent's write end lets read return 0 once the child's copies close. Without it,
  // the loop would run until the deadline.
  close(pipefd[1]);
  const auto deadline = start + std::chrono::seconds(seconds);
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      m.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{pipefd[0], POLLIN, 0};
    // A timeout or an interrupted poll loops back so the deadline is checked again.
    if (poll(&p, 1, int(left.count())) <= 0) continue;
    const ssize_t n = read(pipefd[0], buf, sizeof buf);
    if (n <= 0) break;
    // A flood of output is a fault of its own; keep the start of it.
    if (m.out.size() < (1u << 20)) m.out.append(buf, size_t(n));
  }
  close(pipefd[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.maxRssKb = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

// Returns false under AddressSanitizer, whose overhead makes peak-memory figures meaningless. It
// checks the GCC macro and Clang's __has_feature.
bool memoryMeasurable() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

// Sanitised builds run far slower, so they get a longer limit.
double runLimitSeconds() { return memoryMeasurable() ? 10.0 : 60.0; }

std::string inputFile(const std::string& name) { return sourceDir() + "/tests/hostile_inputs/" + name; }

// Builds a game from a generated source tree whose start script shows the picture BOMB and then
// loops on @GAME forever. --keep-going lets the build succeed although BOMB is not in the tree
// yet.
void makeHostileGame(const std::string& dir, const std::string& extraStart) {
  const std::string src = dir + "-src";
  fs::create_directories(src + "/scripts");
  fs::create_directories(src + "/pictures");
  writeText(src + "/config.txt", "fallback_key_name = hostile\ntitle = hostile\nsize_code = 0\nfont_size = 24\n");
  writeText(src + "/scripts/_start.s", extraStart + "@BG BOMB,4\n:HOLD\n@GAME\n@GO HOLD\n");
  // The hostile picture comes after the build: the checks may not find it.
  RunResult r = run({binDir() + "/velt-tool", "build-game", "--keep-going", src, dir});
  ASSERT_EQ(r.status, 0) << r.out;
}

// Scripted input goes to a file named after the config directory and is passed with --input. The
// run uses runMeasured's default time limit.
Measured playHostile(const std::string& game, const std::string& configDir, const std::string& input, int frames) {
  std::vector<std::string> argv = {binDir() + "/velt", game, "--headless", "--frames", std::to_string(frames),
                                   "--config-dir", configDir};
  if (!input.empty()) {
    writeText(configDir + "-input.txt", input);
    argv.push_back("--input");
    argv.push_back(configDir + "-input.txt");
  }
  return runMeasured(argv);
}

// The error_code overload turns a failed copy into a test failure with its message instead of an
// exception.
void copyFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << from << " -> " << to << ": " << ec.message();
}

}  // namespace velt::test
