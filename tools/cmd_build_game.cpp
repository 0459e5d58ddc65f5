// velt-tool build-game: a playable game folder from a source tree of scripts, pictures,
// music, voices, effects, movies and the readable game description.
//
// SRC/config.txt   key = value text of the game description -> OUT/_CONFIG.VLT
//                  (missing: every value 0, with a warning)
//
// The sources are checked first (velt-tool check); an error stops the build. The game is
// built in a folder beside OUT and replaces OUT only when it is complete.
// SRC/scripts/     UTF-8 script sources "*.s" ("_start.s" runs first; "_DEF.s" holds the
//                  global definitions) -> compiled, packed into OUT/vt_scr.vlt
// SRC/pictures/    PNG or JPEG pictures -> OUT/vt_gra.vlt (made even when empty: the
//                  player needs it)
// SRC/jpeg/        JPEG pictures -> OUT/vt_jpg.vlt
// SRC/music/       music tracks (entries "M01" ...; WAV, Ogg or MP3 encoded as WADY, with an
//                  optional loop "START:END" in samples in NAME.loop) -> OUT/vt_bgm.vlt
// SRC/movies/      movies -> OUT/vt_anim.vlt
// SRC/voice/, SRC/se/  copied as the folders OUT/vt_cv and OUT/vt_se
#include <algorithm>
#include <cstdlib>
#include <random>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "check_util.h"
#include "commands.h"
#include "kit/kit.h"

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

bool copyFolder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return true;
  fs::remove_all(to, ec);
  fs::copy(from, to, fs::copy_options::recursive, ec);
  if (ec) std::fprintf(stderr, "%s: cannot copy to %s: %s\n", from.string().c_str(), to.string().c_str(), ec.message().c_str());
  return !ec;
}

// Is the folder one that build-game may replace as a whole: missing, empty, or a game
// folder (it holds _CONFIG.VLT)?
bool replaceable(const fs::path& out, std::string& why) {
  std::error_code ec;
  if (!fs::exists(out, ec)) return true;
  if (!fs::is_directory(out, ec)) {
    why = "exists and is not a folder";
    return false;
  }
  bool empty = true;
  for (const auto& e : fs::directory_iterator(out, ec)) {
    empty = false;
    if (lower(e.path().filename().string()) == "_config.vlt") return true;
  }
  if (empty) return true;
  why = "is not a game folder (no _CONFIG.VLT); build-game replaces its output folder as a "
        "whole, so give a new or a game folder";
  return false;
}

// A sibling of `out` that does not exist yet.
fs::path siblingPath(const fs::path& out, const char* what) {
  fs::path parent = out.parent_path();
  if (parent.empty()) parent = ".";
  std::error_code ec;
  std::random_device random;
  for (;;) {
    fs::path p = parent / ("." + out.filename().string() + "." + what + "-" + std::to_string(random()));
    if (!fs::exists(p, ec)) return p;
  }
}

// Everything of the game into `work`.
bool buildInto(const fs::path& src, const fs::path& work, const SourceTree& tree, int jobs) {
  std::error_code ec;
  const fs::path scriptDir = work / ".scripts";
  fs::create_directories(scriptDir, ec);
  std::vector<fs::path> compiled;
  bool ok = true;
  for (const compiler::CheckScript& s : tree.scripts) {
    if (s.image.empty()) continue;
    compiled.push_back(scriptDir / (fs::path(s.file).stem().string() + ".CMP"));
    if (!kit::writeFile(compiled.back().string(), s.image.data(), s.image.size())) {
      std::fprintf(stderr, "%s: cannot write the file\n", compiled.back().string().c_str());
      ok = false;
    }
  }
  if (ok && !kit::writeFile((work / "_CONFIG.VLT").string(), tree.config.data(), tree.config.size())) {
    std::fprintf(stderr, "%s: cannot write the file\n", (work / "_CONFIG.VLT").string().c_str());
    ok = false;
  }
  const std::string jobText = std::to_string(jobs);
  auto packFamily = [&](const char* family, const fs::path& archive, const std::vector<fs::path>& files) {
    std::vector<std::string> args = {"--family", family, "-o", archive.string()};
    if (jobs > 0) args.insert(args.begin(), {"--jobs", jobText});
    for (const fs::path& f : files) args.push_back(f.string());
    return runTool(cmdPack, args) == 0;
  };
  if (ok) ok = packFamily("script", work / "vt_scr.vlt", compiled);
  fs::remove_all(scriptDir, ec);
  if (ok) ok = packFamily("graphics", work / "vt_gra.vlt", filesIn(src / "pictures"));
  struct Optional {
    const char* folder;
    const char* family;
    const char* archive;
  } optional[] = {{"jpeg", "jpeg", "vt_jpg.vlt"}, {"music", "music", "vt_bgm.vlt"}, {"movies", "movie", "vt_anim.vlt"}};
  for (const Optional& o : optional) {
    std::vector<fs::path> files = filesIn(src / o.folder);
    // A music track's loop lies beside it in NAME.loop, which pack reads by itself.
    std::erase_if(files, [](const fs::path& p) { return lower(p.extension().string()) == ".loop"; });
    if (ok && !files.empty()) ok = packFamily(o.family, work / o.archive, files);
  }
  if (ok) ok = copyFolder(src / "voice", work / "vt_cv") && copyFolder(src / "se", work / "vt_se");
  return ok;
}

}  // namespace

int cmdBuildGame(int argc, char** argv) {
  std::vector<std::string> args;
  int jobs = 0;
  bool keepGoing = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--keep-going") {
      keepGoing = true;
    } else if (a == "--jobs" && i + 1 < argc) {
      char* end = nullptr;
      jobs = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end != 0 || jobs < 1 || jobs > 256) jobs = -1;
    } else if (a.size() > 1 && a[0] == '-') {
      jobs = -1;
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 2 || jobs < 0) {
    std::fprintf(stderr, "usage: velt-tool build-game [--jobs N] [--keep-going] SRC OUT\n");
    return 2;
  }
  const fs::path src = args[0];
  fs::path out = args[1];
  if (out.filename().empty()) out = out.parent_path();  // "out/game/"
  std::error_code ec;
  if (!fs::is_directory(src, ec)) {
    std::fprintf(stderr, "%s: no such source folder\n", src.string().c_str());
    return 2;
  }
  std::string why;
  if (!replaceable(out, why)) {
    std::fprintf(stderr, "%s: %s\n", out.string().c_str(), why.c_str());
    return 1;
  }

  // Everything is compiled and checked before anything is written.
  SourceTree tree;
  std::vector<compiler::Finding> findings;
  checkSourceTree(src.string(), findings, &tree);
  const int compileFindings = static_cast<int>(tree.compileFindings);
  if (printFindings(findings, false, "build-game") != 0 && (!keepGoing || compileFindings > 0)) {
    std::fprintf(stderr, "build-game: nothing was built\n");
    return 1;
  }

  // Built beside the output and swapped in by renames, so a failed build leaves the old game
  // as it was and a finished one holds nothing from an earlier build.
  const fs::path work = siblingPath(out, "build");
  fs::create_directories(work, ec);
  if (!fs::is_directory(work, ec)) {
    std::fprintf(stderr, "%s: cannot make the folder\n", work.string().c_str());
    return 1;
  }
  if (!buildInto(src, work, tree, jobs)) {
    fs::remove_all(work, ec);
    std::fprintf(stderr, "build-game: the build failed; %s was left as it was\n", out.string().c_str());
    return 1;
  }
  fs::path old;
  if (fs::exists(out, ec)) {
    old = siblingPath(out, "old");
    fs::rename(out, old, ec);
    if (ec) {
      std::fprintf(stderr, "%s: cannot be replaced: %s\n", out.string().c_str(), ec.message().c_str());
      fs::remove_all(work, ec);
      return 1;
    }
  }
  fs::rename(work, out, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot be written: %s\n", out.string().c_str(), ec.message().c_str());
    std::error_code ignored;
    if (!old.empty()) fs::rename(old, out, ignored);
    fs::remove_all(work, ignored);
    return 1;
  }
  if (!old.empty()) {
    // The player's saves live in the game folder: they stay.
    const fs::path saves = old / "save";
    if (fs::is_directory(saves, ec)) fs::rename(saves, out / "save", ec);
    fs::remove_all(old, ec);
  }
  return 0;
}

}  // namespace velt::tools
