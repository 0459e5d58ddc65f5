// The report sink.
#include "core/report.h"

#include <cstdio>

#include "core/report_print.h"
#include "kit/encoding.h"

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

// The printing sink's run of identical reports: never wiped, ended by a different report
// or by flushReports.
struct RepeatRun {
  std::string prefix;
  std::string text;
  long count = 0;
};
RepeatRun run;

void endRun() {
  if (run.count > 1)
    std::fprintf(stderr, "%s(repeated %ld times) %s\n", run.prefix.c_str(), run.count - 1,
                 kit::printable(kit::toUtf8(run.text)).c_str());
  run.count = 0;
  run.text.clear();
}

}  // namespace

ReportSink printingSink(std::string prefix) {
  return [prefix = std::move(prefix)](int, const std::string& text) {
    if (run.count > 0 && text == run.text && prefix == run.prefix) {
      ++run.count;
      return;
    }
    endRun();
    run.prefix = prefix;
    run.text = text;
    run.count = 1;
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), kit::printable(kit::toUtf8(text)).c_str());
  };
}

void flushReports() { endRun(); }

ReportSink setReportSink(ReportSink s) {
  ReportSink old = std::move(sink);
  sink = std::move(s);
  return old;
}

}  // namespace velt
