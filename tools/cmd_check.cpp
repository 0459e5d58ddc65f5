// velt-tool check: the static checker over a source tree or a built game folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_tool_util.h"
#include "check_util.h"
#include "commands.h"
#include "compiler/check.h"
#include "core/settings.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "resources/config_text.h"
#include "resources/resources.h"

namespace velt::tools {
namespace {

namespace fs = std::filesystem;
using compiler::Finding;

// Only ASCII A..Z are changed, so bytes of CP932 or UTF-8 characters pass through untouched; for
// example "VT_SCR.VLT" becomes "vt_scr.vlt", which lets archive names match whatever case the game
// folder uses.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// A file of the folder whose name matches ignoring letter case ("" when none).
fs::path findIgnoringCase(const fs::path& dir, const std::string& name) {
  // With an error code, a missing or unreadable folder makes the loop run zero times instead of
  // throwing, so the caller just gets the empty path.
  std::error_code ec;
  // The first match in directory order wins; if two files differ only in case, which one is
  // returned depends on that order.
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (lower(e.path().filename().string()) == lower(name)) return e.path();
  return {};
}

// Scripts and names of a built game folder, from its archives and sound folders.
void loadGame(const fs::path& dir, const std::string& key, std::vector<compiler::CheckScript>& scripts,
              compiler::Inventory& inv, std::vector<Finding>& findings) {
  using namespace resources;
  // Normalised script names already taken. Archives are visited in priority order, so the first
  // archive to supply a name keeps it and later copies are dropped without a finding.
  std::set<std::string> seenScripts;
  // Opens one named archive if it exists and hands each record to `each` with the archive path and
  // listing. An absent archive is not a finding, but one that exists and cannot be parsed becomes
  // an error and its records are skipped.
  auto archive = [&](const std::string& name, auto&& each) {
    fs::path p = findIgnoringCase(dir, name);
    if (p.empty()) return;
    ArchiveListing listing;
    std::string why;
    if (!readArchiveListing(p.string(), listing, why)) {
      findings.push_back({p.string(), 0, 0, compiler::kSeverityError, "cannot read the archive: " + why, ""});
      return;
    }
    for (const ArchiveRecord& r : listing.records) each(p, listing, r);
  };
  auto addScript = [&](const fs::path& p, const ArchiveRecord& r, bool scrambled) {
    // The name goes through upperCp932 before both the duplicate test and the later _START lookup,
    // so all of them compare the same form.
    std::string name = kit::upperCp932(r.name);
    if (!seenScripts.insert(name).second) return;  // an earlier archive wins
    compiler::CheckScript s;
    s.name = name;
    // A label for findings that joins the archive file name and the entry name, e.g.
    // "vt_scr.vlt:_START.S".
    s.file = p.filename().string() + ":" + kit::toUtf8(name) + ".S";
    std::string why;
    // recordFits is tested against the archive's size on disk before reading, so a record whose
    // offset plus size runs past the end becomes a finding instead of a short read.
    if (!recordFits(r, fs::file_size(p)) || !readFileRange(p.string(), r.offset, r.size, s.image, why)) {
      findings.push_back({s.file, 0, 0, compiler::kSeverityError, "cannot read the script: " + why, ""});
      return;
    }
    // Descrambling happens in place, after the read, with the default key or a validated
    // --scramble-key.
    if (scrambled) descrambleEntry(s.image.data(), s.image.size(), key);
    scripts.push_back(std::move(s));
  };
  // Append archives override everything, higher numbers first.
  for (int n = 9; n >= 1; --n)
    archive("vt_apnd" + std::to_string(n) + ".vlt", [&](const fs::path& p, const ArchiveListing&, const ArchiveRecord& r) {
      // Append records are sorted by kind. Scripts join the script list and are never descrambled,
      // images and voices only add names to the inventory, and other kinds are ignored.
      if (r.kind == kKindScript) addScript(p, r, false);
      else if (r.kind == kKindImage) inv.pictures.insert(kit::upperCp932(r.name));
      else if (r.kind == kKindVoice) inv.voices.insert(kit::upperCp932(r.name));
    });
  // These run after every vt_apndN.vlt, so an appended script hides a same-named one here; among
  // the three, vt_scr.vlt is read first and wins.
  for (const char* name : {"vt_scr.vlt", "vt_scr2.vlt", "vt_scr3.vlt"})
    archive(name, [&](const fs::path& p, const ArchiveListing& l, const ArchiveRecord& r) {
      // Each archive's header mark decides whether its scripts need descrambling.
      addScript(p, r, l.header.mark == 'E');
    });
  // Name order does not matter here: picture names go into a set, so duplicates across vt_gra.vlt,
  // vt_jpg.vlt and vt_gra2..vt_gra10 merge.
  std::vector<std::string> pictureArchives = {"vt_gra.vlt", "vt_jpg.vlt"};
  for (int n = 2; n <= 10; ++n) pictureArchives.push_back("vt_gra" + std::to_string(n) + ".vlt");
  for (const std::string& name : pictureArchives)
    archive(name, [&](const fs::path&, const ArchiveListing&, const ArchiveRecord& r) {
      inv.pictures.insert(kit::upperCp932(r.name));
    });
  archive("vt_bgm.vlt", [&](const fs::path&, const ArchiveListing&, const ArchiveRecord& r) {
    inv.music.insert(kit::upperCp932(r.name));
  });
  archive("vt_anim.vlt", [&](const fs::path&, const ArchiveListing&, const ArchiveRecord& r) {
    inv.movies.insert(kit::upperCp932(r.name));
  });
  // Only whether a vt_ogm archive or folder is present is checked; its contents are not listed.
  if (!findIgnoringCase(dir, "vt_ogm.vlt").empty() || !findIgnoringCase(dir, "vt_ogm").empty())
    inv.folderMusic = true;
  // Reads a loose sound folder, matching extensions without regard to case. An .ogg enters by its
  // stem ("a.ogg" as "a"), while an .mp3 keeps its full name ("b.mp3" as "b.mp3"). Each name goes
  // through toCp932 and upperCp932, and a missing folder, or a path that is not a folder, is
  // skipped.
  auto folder = [&](const std::string& name, std::set<std::string>& into) {
    fs::path p = findIgnoringCase(dir, name);
    std::error_code ec;
    if (p.empty() || !fs::is_directory(p, ec)) return;
    for (const auto& e : fs::directory_iterator(p, ec)) {
      std::string ext = lower(e.path().extension().string());
      if (ext == ".ogg") into.insert(kit::upperCp932(kit::toCp932(e.path().stem().string())));
      else if (ext == ".mp3") into.insert(kit::upperCp932(kit::toCp932(e.path().filename().string())));
    }
  };
  folder("vt_cv", inv.voices);
  // Voices can also come from vt_cv2 through vt_cv10, all merged into one set.
  for (int n = 2; n <= 10; ++n) folder("vt_cv" + std::to_string(n), inv.voices);
  folder("vt_se", inv.effects);
  folder("vt_se2", inv.effects);
  folder("vt_se3", inv.effects);
  // These whole-game tests come last so they see scripts from every archive. An empty set means no
  // archive supplied any script; otherwise the normalised name _START must be among them.
  if (seenScripts.empty())
    findings.push_back({dir.string(), 0, 0, compiler::kSeverityError, "no compiled scripts (vt_scr.vlt)", ""});
  else if (!seenScripts.count("_START"))
    findings.push_back({dir.string(), 0, 0, compiler::kSeverityError,
                        "no script _START: the game has no first script", ""});
}

// Prints the reason, if there is one, and the usage line, then returns 2, the same status as a
// missing folder.
int usage(const char* why) {
  if (why) std::fprintf(stderr, "velt-tool check: %s\n", why);
  std::fprintf(stderr, "usage: velt-tool check [--strict] [--scramble-key KEY] SRC|GAMEDIR\n");
  return 2;
}

}  // namespace

int cmdCheck(int argc, char** argv) {
  bool strict = false;
  // The key is used only for a built game folder; it stays the default unless --scramble-key
  // passes validScrambleKey.
  std::string key = resources::kDefaultScrambleKey, target;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--strict") {
      strict = true;
    } else if (a == "--scramble-key") {
      std::string why;
      if (i + 1 >= argc) return usage("--scramble-key needs a value");
      key = argv[++i];
      if (!resources::validScrambleKey(key, why)) return usage(why.c_str());
    } else if (a.size() > 1 && a[0] == '-') {
      return usage(("unknown option " + a).c_str());
    } else if (target.empty()) {
      target = a;
    } else {
      return usage("one folder at a time");
    }
  }
  if (target.empty()) return usage(nullptr);
  std::error_code ec;
  if (!fs::is_directory(target, ec)) {
    std::fprintf(stderr, "%s: no such folder\n", target.c_str());
    return 2;
  }
  std::vector<Finding> findings;
  // A scripts folder or a config.txt at the top makes the target a source tree; anything else is
  // checked as a built game folder.
  const bool source = fs::is_directory(fs::path(target) / "scripts", ec) ||
                      fs::exists(fs::path(target) / "config.txt", ec);
  if (source) {
    checkSourceTree(target, findings);
  } else {
    std::vector<compiler::CheckScript> scripts;
    compiler::Inventory inv;
    // A missing or unreadable _CONFIG.VLT is a finding, not an abort, so the archives are still
    // loaded and checked and one run reports everything.
    fs::path config = findIgnoringCase(target, "_CONFIG.VLT");
    std::vector<uint8_t> bytes;
    if (config.empty() || !kit::readFile(config.string(), bytes))
      findings.push_back({target, 0, 0, compiler::kSeverityError,
                          "no _CONFIG.VLT: neither a source tree (scripts/, config.txt) nor a game folder",
                          "give the folder of a source tree or of a built game"});
    else
      compiler::checkDescription(bytes.data(), bytes.size(), "", config.string(), findings);
    loadGame(target, key, scripts, inv, findings);
    compiler::checkScripts(scripts, inv, findings);
  }
  // Findings from either branch are printed together, and printFindings turns them into the exit
  // status with the --strict flag passed through.
  return printFindings(findings, strict, "check");
}

}  // namespace velt::tools
