// Reports on their way to the terminal and the log, a flood of one report written once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/report.h"

namespace velt {

// A sink that hands each report to `write`, except that a run of identical reports (a
// script looping on a missing picture) is written once, then as "(repeated N times) text"
// when the run ends or at flushReports(). One run is kept for the process.
ReportSink collapsingSink(std::function<void(const std::string&)> write);
void flushReports();

// Reports made since the start, whatever the sink (never wiped): headless frames count them
// against their budget, so a script looping on a missing picture still gives quick frames.
uint64_t reportCount();

}  // namespace velt
