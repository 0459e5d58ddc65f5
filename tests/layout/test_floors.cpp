// The house's floors: every include of src/ and tools/ goes to its own folder or to a folder
// below it, platform library headers stay in the kit, and so do the process calls the kit
// wraps. A new folder must be given its place here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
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
    if (e.is_directory()) EXPECT_TRUE(kRank.count(e.path().filename().string())) << e.path() << " has no floor";
}

TEST(Layout, IncludesGoDownTheFloors) {
  const std::regex include(R"re(#include\s+"([a-z_]+)/)re");
  for (const Source& s : sources()) {
    const auto own = kRank.find(s.folder);
    ASSERT_NE(own, kRank.end()) << s.path;
    for (std::sregex_iterator it(s.text.begin(), s.text.end(), include), end; it != end; ++it) {
      const std::string target = (*it)[1];
      if (target == s.folder) continue;
      const auto to = kRank.find(target);
      if (to == kRank.end()) continue;  // a header beside the file (tools' own)
      EXPECT_LT(to->second, own->second) << s.path << " includes " << target << "/, which is not below it";
    }
  }
}

TEST(Layout, PlatformLibrariesAndProcessCallsStayInTheKit) {
  const std::regex platform(
      R"re(#include\s+[<"](SDL|ft2build|freetype/|fontconfig/|jpeglib|png\.h|zlib|vorbis/|ogg/|mpg123|libav|libsw|unistd|sys/))re");
  const std::regex process(R"re(\b(chdir|getcwd|getenv|setenv)\s*\()re");
  for (const Source& s : sources()) {
    if (s.folder == "kit") continue;
    EXPECT_FALSE(std::regex_search(s.text, platform)) << s.path << " includes a platform header";
    EXPECT_FALSE(std::regex_search(s.text, process)) << s.path << " calls the process environment directly";
  }
}

}  // namespace
