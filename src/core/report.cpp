// The report sink.
#include "core/report.h"

#include <functional>
#include <string>

#include "core/report_print.h"

namespace velt {
namespace {
ReportSink sink;  // empty: reports are dropped (the player's default)
uint64_t reportsMade = 0;  // never wiped
}  // namespace

void reportError(int kind, const std::string& text) {
  ++reportsMade;
  if (sink) sink(kind, text);
}

uint64_t reportCount() { return reportsMade; }

namespace {

// The collapsing sink's run of identical reports: never wiped, ended by a different report
// or by flushReports.
struct RepeatRun {
  std::function<void(const std::string&)> write;
  std::string text;
  long count = 0;
};
RepeatRun run;

void endRun() {
  if (run.count > 1 && run.write) run.write("(repeated " + std::to_string(run.count - 1) + " times) " + run.text);
  run.count = 0;
  run.text.clear();
}

}  // namespace

ReportSink collapsingSink(std::function<void(const std::string&)> write) {
  endRun();
  run.write = std::move(write);
  return [](int, const std::string& text) {
    if (run.count > 0 && text == run.text) {
      ++run.count;
      return;
    }
    endRun();
    run.text = text;
    run.count = 1;
    if (run.write) run.write(text);
  };
}

void flushReports() { endRun(); }

ReportSink setReportSink(ReportSink s) {
  ReportSink old = std::move(sink);
  sink = std::move(s);
  return old;
}

}  // namespace velt
