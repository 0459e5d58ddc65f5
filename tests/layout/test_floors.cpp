// The house's floors: every include of src/ and tools/ goes to its own folder or to a folder
// below it, platform library headers stay in the kit, and so do the process calls the kit
// wraps. A new folder must be given its place here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder may include folders of a lower rank. Floor 2's subsystems are ranked among
// themselves so that no two of them include each other.
const std::map<std::string, int> kRank = {
    {"kit", 0},       {"core", 10},     {"resources", 11}, {"script", 20},  {"compiler", 21},
    {"sound", 21},    {"graphics", 22}, {"text", 23},      {"movie", 24},   {"choices", 25},
    {"marks", 25},    {"system", 27},   {"viewer", 28},    {"engine", 30},  {"app", 40},
    {"tools", 40},
};

struct Source {
  std::string folder;  // "kit", "engine", ... "tools"
  std::string path;    // relative to the source tree
  std::string text;
};

std::vector<Source> sources() {
  const fs::path root = VELT_SOURCE_DIR;
  std::vector<Source> out;
  for (const char* top : {"src", "tools"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / top)) {
      if (!e.is_regular_file()) continue;
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const fs::path rel = fs::relative(e.path(), root);
      Source s;
      s.folder = std::string(top) == "tools" ? "tools" : rel.begin()->string() == "src" ? std::next(rel.begin())->string() : "";
      s.path = rel.string();
      std::ifstream in(e.path());
      std::stringstream buf;
      buf << in.rdbuf();
      s.text = buf.str();
      out.push_back(std::move(s));
    }
  }
  return out;
}

TEST(Layout, EveryFolderHasAFloor) {
  for (const auto& e : fs::directory_iterator(fs::path(VELT_SOURCE_DIR) / "src"))
    if (e.is_directory()) {
      EXPECT_TRUE(kRank.count(e.path().filename().string())) << e.path() << " has no floor";
    }
}

// The targets of the file's #include lines, as written between the quotes or brackets.
std::vector<std::string> includes(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = text.find("#include", pos)) != std::string::npos) {
    pos += 8;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= text.size() || (text[pos] != '"' && text[pos] != '<')) continue;
    const char close = text[pos] == '"' ? '"' : '>';
    const size_t end = text.find(close, pos + 1);
    if (end == std::string::npos) break;
    out.push_back(text.substr(pos + 1, end - pos - 1));
    pos = end;
  }
  return out;
}

// Whether `name(` is called: the name not preceded by a letter, digit or '_' and followed,
// after blanks, by '('.
bool calls(const std::string& text, const std::string& name) {
  for (size_t pos = text.find(name); pos != std::string::npos; pos = text.find(name, pos + 1)) {
    if (pos > 0 && (std::isalnum(static_cast<unsigned char>(text[pos - 1])) || text[pos - 1] == '_')) continue;
    size_t after = pos + name.size();
    while (after < text.size() && text[after] == ' ') ++after;
    if (after < text.size() && text[after] == '(') return true;
  }
  return false;
}

TEST(Layout, IncludesGoDownTheFloors) {
  for (const Source& s : sources()) {
    const auto own = kRank.find(s.folder);
    ASSERT_NE(own, kRank.end()) << s.path;
    for (const std::string& inc : includes(s.text)) {
      const size_t slash = inc.find('/');
      if (slash == std::string::npos) continue;
      const std::string target = inc.substr(0, slash);
      if (target == s.folder) continue;
      const auto to = kRank.find(target);
      if (to == kRank.end()) continue;  // a library header with a folder, or tools' own
      EXPECT_LT(to->second, own->second) << s.path << " includes " << target << "/, which is not below it";
    }
  }
}

TEST(Layout, PlatformLibrariesAndProcessCallsStayInTheKit) {
  const char* const kPlatform[] = {"SDL", "ft2build", "freetype/", "fontconfig/", "jpeglib", "png.h", "zlib",
                                   "vorbis/", "ogg/", "mpg123", "libav", "libsw", "unistd", "sys/"};
  for (const Source& s : sources()) {
    if (s.folder == "kit") continue;
    for (const std::string& inc : includes(s.text))
      for (const char* p : kPlatform) EXPECT_NE(inc.rfind(p, 0), 0u) << s.path << " includes " << inc;
    for (const char* f : {"chdir", "getcwd", "getenv", "setenv"})
      EXPECT_FALSE(calls(s.text, f)) << s.path << " calls " << f << " directly";
  }
}

}  // namespace
