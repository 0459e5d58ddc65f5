// A small pool of threads for independent jobs, and the progress line it shows.
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/terminal.h"

namespace velt::tools {

int workerCount(int jobs) {
  if (jobs > 0) return jobs;
  // hardware_concurrency may report 0, so at least one worker is kept; a jobs value of 0 or below
  // takes this path.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

namespace {

std::string duration(double seconds) {
  // Rounded to the nearest second: 125.4 gives "2 min 05 s".
  const int s = static_cast<int>(seconds + 0.5);
  char buf[32];
  if (s >= 60)
    std::snprintf(buf, sizeof buf, "%d min %02d s", s / 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%d s", s);
  return buf;
}

}  // namespace

void runParallel(int count, int jobs, const std::string& label, const std::function<void(int)>& work) {
  if (count <= 0) return;
  // Never more threads than jobs.
  const int workers = std::min(workerCount(jobs), count);
  const bool show = kit::stderrIsTerminal();
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::mutex printing;
  // Set a second in the past so the first progress report is not held back by the 200 ms limit.
  auto lastShown = start - std::chrono::seconds(1);
  auto report = [&](bool final) {
    std::lock_guard<std::mutex> lock(printing);
    const auto now = std::chrono::steady_clock::now();
    // Progress lines appear at most every 200 ms; the final one is always shown.
    if (!final && now - lastShown < std::chrono::milliseconds(200)) return;
    lastShown = now;
    const int d = done.load();
    const double elapsed = std::chrono::duration<double>(now - start).count();
    std::string tail;
    if (final)
      tail = "in " + duration(elapsed);
    else if (d > 0)
      tail = "about " + duration(elapsed / d * (count - d)) + " left";
    // "\r" returns to the start of the line and "\x1b[K" clears what is left of the previous line;
    // only the final line ends with a newline.
    std::fprintf(stderr, "\r%s: %d/%d (%d%%) %s\x1b[K%s", label.c_str(), d, count, d * 100 / count,
                 tail.c_str(), final ? "\n" : "");
    std::fflush(stderr);
  };
  auto loop = [&] {
    // The atomic increment hands each index to exactly one thread.
    for (int i = next++; i < count; i = next++) {
      work(i);
      ++done;
      if (show) report(false);
    }
  };
  std::vector<std::thread> threads;
  // The calling thread is one of the workers, so only workers - 1 threads are started.
  for (int t = 1; t < workers; ++t) threads.emplace_back(loop);
  loop();
  for (std::thread& t : threads) t.join();
  if (show) report(true);
}

}  // namespace velt::tools
