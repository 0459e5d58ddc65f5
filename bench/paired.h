// Paired timing for the benchmarks' summary tables: contenders measured in turn, round after
// round, in thread CPU time, so each ratio compares runs made moments apart.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace velt::bench {

struct Contender {
  std::string name;
  std::function<void()> run;  // one iteration
  std::string against;        // a second baseline to show a ratio to ("" none)
  std::function<void()> setup = nullptr;  // before each timed batch, not timed
};

inline double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Spread {
  double median = 0, lo = 0, hi = 0;
};

inline Spread spreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  s.lo = v.front();
  s.hi = v.back();
  return s;
}

// Times every contender `rounds` times (each round in a rotated order, about `seconds` of CPU
// per contender and round) and prints, per contender: its time per iteration, its ratio to
// the first contender (the baseline every bench has, one copy of the data) and its ratio to
// the contender named in `against`; medians over the rounds with the lowest and highest.
// Returns each contender's median seconds per iteration.
inline std::vector<double> pairedTable(const std::string& title, const std::vector<Contender>& cs, int rounds = 11,
                        double seconds = 0.05, const char* firstName = "copy") {
  size_t n = cs.size();
  std::vector<int> iters(n, 1);
  for (size_t i = 0; i < n; ++i) {  // warm up, and find how many iterations make `seconds`
    if (cs[i].setup) cs[i].setup();
    double t0 = threadSeconds();
    int k = 0;
    do {
      cs[i].run();
      ++k;
    } while (threadSeconds() - t0 < seconds / 4);
    iters[i] = std::max(1, static_cast<int>(k * 4));
  }
  std::vector<std::vector<double>> per(n);
  for (int r = 0; r < rounds; ++r) {
    for (size_t j = 0; j < n; ++j) {
      size_t i = (j + static_cast<size_t>(r)) % n;
      if (cs[i].setup) cs[i].setup();
      double t0 = threadSeconds();
      for (int k = 0; k < iters[i]; ++k) cs[i].run();
      per[i].push_back((threadSeconds() - t0) / iters[i]);
    }
  }
  auto index = [&](const std::string& name) -> int {
    for (size_t i = 0; i < n; ++i)
      if (cs[i].name == name) return static_cast<int>(i);
    return -1;
  };
  std::printf("\n%s\n(medians of %d paired rounds, lowest-highest in brackets; thread CPU time)\n", title.c_str(),
              rounds);
  std::printf("  %-34s %18s %20s x %-5s  %s\n", "case", "time", "", firstName, "x other");
  for (size_t i = 0; i < n; ++i) {
    auto ratios = [&](int b) {
      std::vector<double> v;
      for (int r = 0; r < rounds; ++r) v.push_back(per[i][r] / per[b][r]);
      return spreadOf(v);
    };
    Spread t = spreadOf(per[i]);
    Spread c = ratios(0);
    double unit = t.median < 1e-3 ? 1e6 : 1e3;
    const char* us = t.median < 1e-3 ? "us" : "ms";
    const char* f = unit == 1e6 ? "  %-34s %7.1f %s (%5.1f-%5.1f) %6.2f (%5.2f-%5.2f)"
                                : "  %-34s %7.2f %s (%5.2f-%5.2f) %6.2f (%5.2f-%5.2f)";
    std::printf(f, cs[i].name.c_str(), t.median * unit, us, t.lo * unit, t.hi * unit, c.median, c.lo, c.hi);
    int b = cs[i].against.empty() ? -1 : index(cs[i].against);
    if (b >= 0) {
      Spread o = ratios(b);
      std::printf("   %5.2f (%4.2f-%4.2f) x %s", o.median, o.lo, o.hi, cs[i].against.c_str());
    }
    std::printf("\n");
  }
  std::fflush(stdout);
  std::vector<double> medians;
  for (size_t i = 0; i < n; ++i) medians.push_back(spreadOf(per[i]).median);
  return medians;
}

}  // namespace velt::bench
