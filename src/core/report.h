// The single sink of script and resource problems.
//
// During play reports are dropped: the game goes on with the missing picture or sound left
// out. The tools, tests and headless runs install a sink that shows or collects them.
#pragma once

#include <functional>
#include <string>

namespace velt {

enum ReportKind { kReportRuntime = 1, kReportCompile = 2, kReportResource = 3 };

// text is CP932, as every engine text.
void reportError(int kind, const std::string& text);

using ReportSink = std::function<void(int kind, const std::string& text)>;
// Returns the previous sink, so a caller can put it back.
ReportSink setReportSink(ReportSink sink);

}  // namespace velt
