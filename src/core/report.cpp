// The report sink.
#include "core/report.h"

namespace velt {
namespace {
ReportSink sink;  // empty: reports are dropped (the player's default)
}

void reportError(int kind, const std::string& text) {
  if (sink) sink(kind, text);
}

ReportSink setReportSink(ReportSink s) {
  ReportSink old = std::move(sink);
  sink = std::move(s);
  return old;
}

}  // namespace velt
