// Shared helpers for the compiler tests: compile UTF-8 source, split records, hex bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/report.h"
#include "kit/encoding.h"
#include "script/commands.h"
#include "compiler/compiler.h"
#include "script/slot.h"

namespace velt::script::testing {

using namespace velt::compiler;

// pos is the record's byte offset in the code area, line comes from its 2-byte header, and payload
// is the bytes after its 3-byte header.
struct Record {
  int pos;
  int line;
  std::vector<uint8_t> payload;
};

struct Compiled {
  bool ok = false;
  ScriptSlot slot;
  std::vector<Record> records;
  std::vector<std::string> strings;  // UTF-8
  std::vector<std::string> reports;  // UTF-8
};

inline std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

inline std::vector<Record> splitRecords(const std::vector<uint8_t>& code) {
  std::vector<Record> out;
  size_t pos = 0;
  while (pos + 3 <= code.size()) {
    size_t len = code[pos + 2];
    if (pos + 3 + len > code.size()) break;
    out.push_back({static_cast<int>(pos), code[pos] | code[pos + 1] << 8,
                   std::vector<uint8_t>(code.begin() + static_cast<long>(pos) + 3,
                                        code.begin() + static_cast<long>(pos + 3 + len))});
    pos += 3 + len;
  }
  return out;
}

// Compiles a UTF-8 source (converted to CP932 first), with optional "_DEF" text.
inline Compiled compileUtf8(const std::string& source, CompileOptions options = {},
                            const std::string& def = "") {
  Compiled c;
  // Reports are collected as UTF-8 while compiling, and the old sink is restored before any
  // return.
  ReportSink old = setReportSink(
      [&c](int, const std::string& text) { c.reports.push_back(kit::toUtf8(text)); });
  resetCompiler();
  if (!def.empty()) loadGlobalDefinitions(kit::toCp932(def));
  std::vector<uint8_t> image;
  c.ok = compileSource("T", kit::toCp932(source), options, image);
  std::string why;
  // The image is parsed only after a successful compile, and the reason text is discarded.
  if (c.ok) c.ok = parseScriptImage(image.data(), image.size(), c.slot, why);
  setReportSink(std::move(old));
  // On failure only ok and the reports are filled; records and strings stay empty.
  if (!c.ok) return c;
  c.records = splitRecords(c.slot.code);
  for (const auto& s : c.slot.strings) c.strings.push_back(kit::toUtf8(s));
  return c;
}

}  // namespace velt::script::testing
