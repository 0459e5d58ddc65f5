// velt-tool build-game: a playable game folder from a source tree of scripts, pictures,
// music, voices, effects, movies and the readable game description.
//
// SRC/config.txt   key = value text of the game description -> OUT/_CONFIG.VLT
//                  (missing: every value 0)
// SRC/scripts/     UTF-8 script sources "*.s" ("_start.s" runs first; "_DEF.s" holds the
//                  global definitions) -> compiled, packed into OUT/vt_scr.vlt
// SRC/pictures/    PNG or JPEG pictures -> OUT/vt_gra.vlt (made even when empty: the
//                  player needs it)
// SRC/jpeg/        JPEG pictures -> OUT/vt_jpg.vlt
// SRC/music/       music tracks (entries "M01" ...) -> OUT/vt_bgm.vlt
// SRC/movies/      movies -> OUT/vt_anim.vlt
// SRC/voice/, SRC/se/  copied as the folders OUT/vt_cv and OUT/vt_se
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "resources/config_text.h"
#include "core/report.h"
#include "core/settings.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "compiler/compiler.h"

namespace velt::tools {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Regular files of a folder in name order ("" when the folder is missing).
std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs another subcommand in this process with the given arguments.
int runTool(int (*tool)(int, char**), std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return tool(static_cast<int>(argv.size()), argv.data());
}

int pack(const char* family, const fs::path& archive, const std::vector<fs::path>& files) {
  std::vector<std::string> args = {"--family", family, "-o", archive.string()};
  for (const fs::path& f : files) args.push_back(f.string());
  return runTool(cmdPack, args);
}

// The source as CP932; false after a report when it is not UTF-8 that Shift-JIS can hold.
bool readSource(const fs::path& path, std::string& out) {
  std::vector<uint8_t> bytes;
  if (!kit::readFile(path.string(), bytes)) {
    std::fprintf(stderr, "%s: cannot read the file\n", path.string().c_str());
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  const int bad = compiler::findInvalidLine(text, true);
  if (bad >= 0 || !kit::utf8ToCp932(text, out)) {
    std::fprintf(stderr, "%s(%d): not UTF-8 text, or a character that Shift-JIS cannot hold\n",
                 path.string().c_str(), bad < 0 ? 1 : bad + 1);
    return false;
  }
  return true;
}

bool copyFolder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return true;
  fs::remove_all(to, ec);
  fs::copy(from, to, fs::copy_options::recursive, ec);
  if (ec) std::fprintf(stderr, "%s: cannot copy to %s: %s\n", from.string().c_str(), to.string().c_str(), ec.message().c_str());
  return !ec;
}

}  // namespace

int cmdBuildGame(int argc, char** argv) {
  if (argc != 2 || argv[0][0] == '-' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: velt-tool build-game SRC OUT\n");
    return 2;
  }
  const fs::path src = argv[0], out = argv[1];
  std::error_code ec;
  if (!fs::is_directory(src, ec)) {
    std::fprintf(stderr, "%s: no such source folder\n", src.string().c_str());
    return 2;
  }

  // The game description first: the compiler takes two of its values.
  std::array<uint8_t, core::kConfigSize> config{};
  const fs::path configText = src / "config.txt";
  if (fs::exists(configText, ec)) {
    std::vector<uint8_t> bytes;
    std::vector<resources::ConfigError> errors;
    if (!kit::readFile(configText.string(), bytes)) {
      std::fprintf(stderr, "%s: cannot read the file\n", configText.string().c_str());
      return 1;
    }
    if (!resources::configFromText(std::string(bytes.begin(), bytes.end()), config, errors)) {
      for (const auto& e : errors) std::fprintf(stderr, "%s(%d): %s\n", configText.string().c_str(), e.line, e.reason.c_str());
      return 1;
    }
  }
  compiler::CompileOptions options;
  options.textWaitMode = config[524];
  options.nameBracketMode = config[526];

  // Compile every script in memory; nothing is written unless all of them compile.
  std::vector<fs::path> sources, defs;
  for (const fs::path& p : filesIn(src / "scripts")) {
    if (lower(p.extension().string()) != ".s") continue;
    (lower(p.stem().string()) == "_def" ? defs : sources).push_back(p);
  }
  if (sources.empty()) {
    std::fprintf(stderr, "%s: no script sources (*.s) in scripts/\n", src.string().c_str());
    return 1;
  }
  int failures = 0;
  std::string currentFile;
  ReportSink previous = setReportSink([&](int, const std::string& message) {
    ++failures;
    std::fprintf(stderr, "%s(%d): %s\n", currentFile.c_str(), compiler::compiler.currentLine + 1,
                 kit::toUtf8(message).c_str());
  });
  compiler::resetCompiler();
  if (!defs.empty()) {
    std::string text;
    currentFile = defs.front().string();
    if (readSource(defs.front(), text))
      compiler::loadGlobalDefinitions(text);
    else
      ++failures;
  }
  std::vector<std::pair<std::string, std::vector<uint8_t>>> images;  // file name, image
  for (const fs::path& p : sources) {
    std::string text;
    currentFile = p.string();
    if (!readSource(p, text)) {
      ++failures;
      continue;
    }
    std::vector<uint8_t> image;
    if (compiler::compileSource(kit::toCp932(p.stem().string()), text, options, image))
      images.emplace_back(p.stem().string() + ".CMP", std::move(image));
  }
  setReportSink(std::move(previous));
  if (failures > 0) {
    std::fprintf(stderr, "build-game: %d problem(s) in the scripts; nothing was built\n", failures);
    return 1;
  }

  fs::create_directories(out, ec);
  if (!fs::is_directory(out, ec)) {
    std::fprintf(stderr, "%s: cannot make the output folder\n", out.string().c_str());
    return 1;
  }
  const fs::path work = out / ".build-game";
  fs::remove_all(work, ec);
  fs::create_directories(work, ec);
  std::vector<fs::path> compiled;
  bool ok = true;
  for (const auto& [name, image] : images) {
    compiled.push_back(work / name);
    if (!kit::writeFile(compiled.back().string(), image.data(), image.size())) {
      std::fprintf(stderr, "%s: cannot write the file\n", compiled.back().string().c_str());
      ok = false;
    }
  }
  if (!kit::writeFile((out / "_CONFIG.VLT").string(), config.data(), config.size())) {
    std::fprintf(stderr, "%s: cannot write the file\n", (out / "_CONFIG.VLT").string().c_str());
    ok = false;
  }
  if (ok) ok = pack("script", out / "vt_scr.vlt", compiled) == 0;
  if (ok) ok = pack("graphics", out / "vt_gra.vlt", filesIn(src / "pictures")) == 0;
  struct Optional {
    const char* folder;
    const char* family;
    const char* archive;
  } optional[] = {{"jpeg", "jpeg", "vt_jpg.vlt"}, {"music", "music", "vt_bgm.vlt"}, {"movies", "movie", "vt_anim.vlt"}};
  for (const Optional& o : optional) {
    const std::vector<fs::path> files = filesIn(src / o.folder);
    if (ok && !files.empty()) ok = pack(o.family, out / o.archive, files) == 0;
  }
  if (ok) ok = copyFolder(src / "voice", out / "vt_cv") && copyFolder(src / "se", out / "vt_se");
  fs::remove_all(work, ec);
  return ok ? 0 : 1;
}

}  // namespace velt::tools
