// Work spread over the machine's cores, with a progress line on a terminal.
#pragma once

#include <functional>
#include <string>

namespace velt::tools {

// Number of workers for `jobs` (0: one per hardware thread, at least 1).
int workerCount(int jobs);

// Runs work(i) for every i in [0, count) on workerCount(jobs) threads; each call writes only
// its own results, so the outcome does not depend on the number of threads. While it runs,
// a terminal on stderr shows "LABEL: done/count (per cent), time left"; otherwise nothing.
void runParallel(int count, int jobs, const std::string& label, const std::function<void(int)>& work);

}  // namespace velt::tools
