// velt-tool compile: script sources (.S) to compiled images (.CMP).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "core/report.h"
#include "kit/encoding.h"
#include "compiler/compiler.h"
#include "kit/kit.h"

namespace velt::tools {
namespace {

namespace fs = std::filesystem;
using compiler::compiler;

// Returns false only when kit::readFile fails, leaving `out` unchanged; otherwise the raw bytes
// are copied into the string with no decoding.
bool readFile(const fs::path& path, std::string& out) {
  std::vector<uint8_t> bytes;
  if (!kit::readFile(path.string(), bytes)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  return kit::writeFile(path.string(), bytes.data(), bytes.size());
}

// Only ".S" and ".s" count; for example "A.S" qualifies and "A.src" does not.
bool hasSourceExtension(const fs::path& p) {
  std::string ext = p.extension().string();
  return ext == ".S" || ext == ".s";
}

// ASCII-only uppercasing, used to match "_DEF.S" in any letter case; bytes of 0x80 and above are
// left as they are.
std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Reports a problem of a whole source (or of one of its lines) through the report sink.
void reportSource(const std::string& name, int line, const std::string& utf8Text) {
  // The location travels through the global compiler state. sourceName and currentLine are set
  // before reportError so that the sink installed by cmdCompile can print them. The line is
  // 0-based here, because the sink adds 1.
  compiler.sourceName = kit::toCp932(name);
  compiler.currentLine = line;
  reportError(kReportCompile, kit::toCp932(utf8Text));
}

// Well-formed UTF-8 with at least one multi-byte character. Shift-JIS text almost never
// is (its common lead bytes 0x81..0x9F are UTF-8 continuation bytes), while UTF-8 Japanese
// often passes as Shift-JIS byte by byte, so this is what tells the two apart.
// Sets `line` to the first line holding a multi-byte character.
bool looksLikeUtf8(std::string_view s, int& line) {
  // `multi` records that some multi-byte sequence was seen, and `current` is the 0-based count of
  // newlines passed so far.
  bool multi = false;
  int current = 0;
  line = -1;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '\n') ++current;
      ++i;
      continue;
    }
    // The lead byte fixes how many continuation bytes follow: C2..DF one, E0..EF two, F0..F4
    // three. C0, C1, F5..FF and bare continuation bytes 80..BF give -1. A Shift-JIS lead such as
    // 0x82 lands in 80..BF, so that text fails at once.
    int extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    // The last continuation byte would sit at i + extra, so a sequence cut off by the end of the
    // text counts as not UTF-8.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return false;
    if (!multi) line = current;
    multi = true;
    i += static_cast<size_t>(extra) + 1;
  }
  // Text that is pure ASCII returns false, so it is accepted as Shift-JIS, which it also is.
  return multi;
}

// The source as CP932 text; false (after a report) when it is not valid in its encoding.
bool sourceText(const std::string& name, std::string bytes, bool utf8, std::string& out) {
  // The byte order mark is removed only in --utf8 mode; in Shift-JIS mode its bytes would make the
  // text look like UTF-8.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (utf8) {
    if (bytes.starts_with(kBom)) bytes.erase(0, kBom.size());
    // Both steps must pass: findInvalidLine must flag no line, and the conversion to CP932 must
    // succeed. Otherwise every problem found is reported with its line and column.
    if (compiler::findInvalidLine(bytes, true) < 0 && kit::utf8ToCp932(bytes, out)) return true;
    // Every bad line, with the character and its column.
    for (const compiler::EncodingProblem& p : compiler::findEncodingProblems(bytes, true))
      reportSource(name, p.line,
                   "not valid UTF-8 text at column " + std::to_string(p.column) + ": " + p.what +
                       "; nothing was compiled");
    return false;
  }
  int utf8Line = -1;
  bool looksUtf8 = looksLikeUtf8(bytes, utf8Line);
  // In Shift-JIS mode the bytes are kept as they are only when they neither look like UTF-8 nor
  // hold an invalid Shift-JIS line.
  if (!looksUtf8 && compiler::findInvalidLine(bytes, false) < 0) {
    out = std::move(bytes);
    return true;
  }
  // A UTF-8 suspicion is reported once, on the first multi-byte line, and takes the place of any
  // Shift-JIS byte errors.
  if (looksUtf8) {
    reportSource(name, utf8Line,
                 "not Shift-JIS text: it looks like UTF-8 (compile it with --utf8); nothing was "
                 "compiled");
    return false;
  }
  for (const compiler::EncodingProblem& p : compiler::findEncodingProblems(bytes, false))
    reportSource(name, p.line,
                 "not valid Shift-JIS text at column " + std::to_string(p.column) + ": " + p.what +
                     "; nothing was compiled");
  return false;
}

// The detail is appended straight after the message, e.g. "missing value after --out".
int usageError(const char* message, const std::string& detail = "") {
  std::fprintf(stderr, "velt-tool compile: %s%s\n", message, detail.c_str());
  std::fprintf(stderr,
               "usage: velt-tool compile [--utf8] [--mode 1|2] [--config _CONFIG.VLT] "
               "[--out DIR] SRC...\n");
  return 2;
}

}  // namespace

int cmdCompile(int argc, char** argv) {
  bool utf8 = false;
  // Mode 2 compiles every source; mode 1 skips a source whose .CMP is newer, as tested in the loop
  // below.
  int mode = 2;
  std::string configPath, outDir;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--utf8") {
      utf8 = true;
    } else if (a == "--mode" || a == "--config" || a == "--out") {
      // --mode, --config and --out each take the next argument, which is consumed by advancing i.
      if (i + 1 >= argc) return usageError("missing value after ", a);
      std::string v = argv[++i];
      if (a == "--mode") {
        if (v != "1" && v != "2") return usageError("--mode takes 1 or 2, not ", v);
        mode = v[0] - '0';
      } else if (a == "--config") {
        configPath = v;
      } else {
        outDir = v;
      }
    } else if (a.starts_with("--")) {
      return usageError("unknown option ", a);
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return usageError("no sources given");

  compiler::CompileOptions options;
  if (!configPath.empty()) {
    std::string config;
    if (!readFile(configPath, config)) {
      std::fprintf(stderr, "%s: cannot read the game configuration\n", configPath.c_str());
      return 2;
    }
    // Bytes 524 and 526 are read below, so 527 bytes is the smallest file accepted, even though
    // the message names the full 4096.
    if (config.size() < 527) {
      std::fprintf(stderr, "%s: too short for a game configuration (%zu bytes, 4096 expected)\n",
                   configPath.c_str(), config.size());
      return 2;
    }
    // Both values are read as unsigned char, so each is in 0..255.
    options.textWaitMode = static_cast<unsigned char>(config[524]);
    options.nameBracketMode = static_cast<unsigned char>(config[526]);
  }

  // The sources: files as given, folders by their .S files in name order.
  std::vector<fs::path> sources;
  // A folder expands to its .S files in sorted path order, leaving out _DEF.S. A file named
  // directly is kept even if it is _DEF.S or has another extension.
  for (const std::string& a : args) {
    std::error_code ec;
    fs::path p(a);
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> found;
      for (const auto& e : fs::directory_iterator(p, ec))
        // "_DEF" only feeds the other scripts; it is not a story script itself.
        if (e.is_regular_file() && hasSourceExtension(e.path()) &&
            upperAscii(e.path().filename().string()) != "_DEF.S")
          found.push_back(e.path());
      std::sort(found.begin(), found.end());
      sources.insert(sources.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(p, ec)) {
      sources.push_back(p);
    } else {
      std::fprintf(stderr, "%s: no such source file or folder\n", a.c_str());
      return 2;
    }
  }
  if (!outDir.empty()) {
    std::error_code ec;
    // An error from create_directories is ignored; the is_directory test that follows decides, so
    // a folder that already exists passes.
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir, ec)) {
      std::fprintf(stderr, "%s: cannot make the output folder\n", outDir.c_str());
      return 2;
    }
  }

  // This counts every message through the sink plus any write failures; any count above zero makes
  // the exit status 1.
  int reports = 0;
  // The old sink is kept and put back at the end. Every early return above comes before this swap,
  // so none of them leaves this sink installed.
  ReportSink previous = setReportSink([&reports](int, const std::string& message) {
    ++reports;
    std::fprintf(stderr, "%s(%d):(COMPILE) %s\n", kit::toUtf8(compiler.sourceName).c_str(),
                 compiler.currentLine + 1, kit::toUtf8(message).c_str());
  });
  // The reset comes before _DEF is loaded, so its global definitions are kept for every source of
  // this run.
  compiler::resetCompiler();

  // Global definitions from "_DEF" beside the first source; without it there are none.
  {
    std::error_code ec;
    fs::path first(args.front());
    // _DEF is looked for only beside the first argument: inside it if it is a folder, otherwise in
    // its parent. A bare file name has an empty parent, hence ".".
    fs::path folder = fs::is_directory(first, ec) ? first : first.parent_path();
    if (folder.empty()) folder = ".";
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      // The first entry whose name matches "_DEF.S" in any ASCII case is used, and the break means
      // at most one file is loaded.
      if (!e.is_regular_file() || upperAscii(e.path().filename().string()) != "_DEF.S") continue;
      std::string bytes, text;
      if (!readFile(e.path(), bytes))
        reportSource(e.path().string(), 0, "cannot read the definitions file");
      else if (sourceText(e.path().string(), std::move(bytes), utf8, text))
        compiler::loadGlobalDefinitions(text);
      break;
    }
  }

  for (const fs::path& src : sources) {
    // The output is the source stem plus ".CMP"; for example "scripts/A.S" without --out gives
    // "scripts/A.CMP".
    fs::path out = (outDir.empty() ? src.parent_path() : fs::path(outDir)) / src.stem();
    out += ".CMP";
    std::error_code ec;
    // A source is skipped only when its output is strictly newer. A failure reading either time
    // leaves ec set, and the source is then compiled again.
    if (mode == 1 && fs::exists(out, ec)) {
      auto srcTime = fs::last_write_time(src, ec);
      auto outTime = fs::last_write_time(out, ec);
      if (!ec && outTime > srcTime) continue;
    }
    const std::string name = src.string();
    std::string bytes, text;
    if (!readFile(src, bytes)) {
      reportSource(name, 0, "cannot read the source");
      continue;
    }
    // sourceText has already reported an encoding failure, so this just moves on to the next
    // source.
    if (!sourceText(name, std::move(bytes), utf8, text)) continue;
    std::vector<uint8_t> image;
    // When compiling fails nothing is written, so an older .CMP stays on disk.
    if (!compiler::compileSource(kit::toCp932(name), text, options, image)) continue;
    if (!writeFile(out, image)) {
      std::fprintf(stderr, "%s: cannot write the compiled image\n", out.string().c_str());
      // This failure is printed directly rather than through the sink, so it is counted by hand to
      // keep the exit status at 1.
      ++reports;
    }
  }

  setReportSink(std::move(previous));
  return reports > 0 ? 1 : 0;
}

}  // namespace velt::tools
