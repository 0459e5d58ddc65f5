// Printing reports on the terminal, as headless runs and the tools show them.
#pragma once

#include <cstdint>
#include <string>

#include "core/report.h"

namespace velt {

// A sink that prints each report as `prefix` + text on stderr, in UTF-8 with control
// characters escaped. A run of identical reports (a script looping on a missing picture) is
// printed once, then "(repeated N times)" when the run ends or at flushReports().
ReportSink printingSink(std::string prefix);
void flushReports();

// Reports made since the start, whatever the sink (never wiped): headless frames count them
// against their budget, so a script looping on a missing picture still gives quick frames.
uint64_t reportCount();

}  // namespace velt
