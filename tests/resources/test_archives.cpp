// Opening a game's archives, the lookup order between them and loading entries.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/report.h"
#include "kit/jpeg.h"
#include "kit/kit.h"
#include "resources/image_codec.h"
#include "resources/resources.h"
#include "support/test_support.h"

namespace velt::resources {
namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::vector<uint8_t> data;
  int kind = -1;
  int32_t base = 0;
};

// Writes an archive the way the player expects one; `type` and `mark` can be spoilt.
void writeArchive(const std::string& path, Family family, std::vector<Entry> entries, int type = -1,
                  int mark = -1) {
  std::vector<ArchiveRecord> recs;
  for (auto& e : entries) recs.push_back({e.name, uint32_t(e.data.size()), 0, e.kind, e.base});
  std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_TRUE(layoutArchive(family, family == kFamilyScript, recs, bytes, why)) << why;
  if (type >= 0) bytes[3] = uint8_t(type);
  if (mark >= 0) bytes[2] = uint8_t(mark);
  for (auto& e : entries) bytes.insert(bytes.end(), e.data.begin(), e.data.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// A compiled script image whose code area is `text`.
std::vector<uint8_t> scriptImage(const std::string& text) {
  std::vector<uint8_t> v(16 + text.size(), 0);
  v[0] = uint8_t(text.size());
  v[4] = uint8_t(text.size());
  std::copy(text.begin(), text.end(), v.begin() + 16);
  return v;
}

std::vector<uint8_t> scrambled(std::vector<uint8_t> v, const std::string& key = kDefaultScrambleKey) {
  scrambleEntry(v.data(), v.size(), key);
  return v;
}

std::vector<uint8_t> onePixel(uint8_t b, uint8_t g, uint8_t r) {
  const uint8_t px[4] = {b, g, r, 255};
  return encodeImage(px, 1, 1);
}

uint32_t pixelOf(int handle) {
  kit::Surface* s = kit::surface(handle);
  return s ? s->pixels[0] : 0;
}

class Archives : public ::testing::Test {
 protected:
  void SetUp() override {
    resetArchives();
    settings = Settings();
    settings.mediumMustBeOptical = false;
    previous_ = setReportSink([this](int, const std::string& t) { reports.push_back(t); });
    writeArchive(dir.file("vt_scr.vlt"), kFamilyScript, {});
    writeArchive(dir.file("vt_gra.vlt"), kFamilyGraphics, {});
  }
  void TearDown() override {
    setReportSink(previous_);
    resetArchives();
    settings = Settings();
    kit::deleteAllSurfaces();
  }
  bool open(const std::string& media = "") {
    std::string reason;
    const bool failed = openArchives(dir.path(), media, &reason);
    failReason = reason;
    return !failed;
  }
  std::string script(const std::string& name, int* base = nullptr) {
    std::vector<uint8_t> out;
    int b = -99;
    if (!readScriptEntry(name, out, b)) return "<none>";
    if (base) *base = b;
    return std::string(out.begin() + 16, out.end());
  }

  test::ScratchDir dir{"archives"};
  std::vector<std::string> reports;
  std::string failReason;
  ReportSink previous_;
};

TEST_F(Archives, ScriptLookupOrder) {
  writeArchive(dir.file("vt_scr.vlt"), kFamilyScript,
               {{"A", scrambled(scriptImage("base-a")), -1, 100},
                {"B", scrambled(scriptImage("base-b")), -1, 200},
                {"C", scrambled(scriptImage("base-c")), -1, 300}});
  writeArchive(dir.file("vt_scr3.vlt"), kFamilyScript, {{"C", scrambled(scriptImage("third-c")), -1, 7}});
  writeArchive(dir.file("vt_apnd1.vlt"), kFamilyAppend,
               {{"A", scriptImage("apnd1-a"), kKindScript, 10}, {"B", scriptImage("x"), kKindImage}});
  writeArchive(dir.file("vt_apnd9.vlt"), kFamilyAppend, {{"A", scriptImage("apnd9-a"), kKindScript, 90}});
  ASSERT_TRUE(open()) << failReason;
  int base = 0;
  EXPECT_EQ(script("a", &base), "apnd9-a") << "the highest append archive wins";
  EXPECT_EQ(base, 90);
  EXPECT_EQ(script("B", &base), "base-b") << "an append record of another kind is passed over";
  EXPECT_EQ(base, 200);
  EXPECT_EQ(script("c"), "third-c") << "script slot 2 (vt_scr3.vlt) before slot 0";
  EXPECT_EQ(script("D"), "<none>");
}

TEST_F(Archives, ScramblingUsesTheKeyFromByteSixteen) {
  std::vector<uint8_t> v(20, 0);
  scrambleEntry(v.data(), v.size(), "abcdefg123456");
  EXPECT_EQ(std::vector<uint8_t>(v.begin(), v.begin() + 16), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(v[16], uint8_t(-'d')) << "byte 16 goes with key character 3 (16 mod 13)";
  EXPECT_EQ(v[19], uint8_t(-'g'));

  // A game made with another key plays once that key is set.
  const std::string key = "zyxwvut987654";
  writeArchive(dir.file("vt_scr.vlt"), kFamilyScript, {{"S", scrambled(scriptImage("hello world"), key)}});
  ASSERT_TRUE(open());
  EXPECT_NE(script("S"), "hello world");
  std::string why;
  EXPECT_FALSE(setScrambleKey("short", why));
  ASSERT_TRUE(setScrambleKey(key, why)) << why;
  EXPECT_EQ(script("S"), "hello world");
}

TEST_F(Archives, ImageLookupOrderAndDecoding) {
  kit::Surface pic;
  pic.width = pic.height = 8;
  pic.pixels.assign(64, 0xFF2040C0u);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(kit::encodeJpeg(pic, 95, jpeg));
  writeArchive(dir.file("vt_gra.vlt"), kFamilyGraphics,
               {{"G0", onePixel(1, 0, 0)}, {"BOTH", onePixel(2, 0, 0)}, {"G0", onePixel(9, 9, 9)}});
  writeArchive(dir.file("vt_gra10.vlt"), kFamilyGraphics, {{"BOTH", onePixel(3, 0, 0)}});
  writeArchive(dir.file("vt_gra1.vlt"), kFamilyGraphics, {{"NEVER", onePixel(4, 0, 0)}});
  writeArchive(dir.file("vt_apnd2.vlt"), kFamilyAppend,
               {{"G0", onePixel(5, 0, 0), kKindImage}, {"SCR", onePixel(6, 0, 0), kKindScript}});
  writeArchive(dir.file("vt_jpg.vlt"), kFamilyJpeg, {{"Photo", jpeg}, {"G0", jpeg}});
  ASSERT_TRUE(open()) << failReason;

  EXPECT_EQ(pixelOf(loadImage("both")), 0xFF000003u) << "graphics slot 9 is vt_gra10.vlt";
  EXPECT_EQ(loadImage("NEVER"), -1) << "no graphics archive carries the number 1";
  EXPECT_EQ(loadImage("SCR"), -1) << "an append record of kind 0 is no image";
  EXPECT_FALSE(imageExists("scr"));
  const int photo = loadImage("PHOTO");
  int w = 0, h = 0;
  ASSERT_TRUE(kit::surfaceSize(photo, w, h));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(pixelOf(photo) >> 24, 0xFFu) << "JPEG pictures come out opaque";
  EXPECT_NEAR(int((pixelOf(photo) >> 16) & 0xFF), 0x20, 6);
  EXPECT_EQ(pixelOf(loadImage("g0")), pixelOf(photo)) << "the JPEG archive comes first";
  EXPECT_TRUE(reports.empty());
}

TEST_F(Archives, FirstRecordOfAnArchiveWinsAmongManyEntries) {
  std::vector<Entry> entries;
  for (int i = 0; i < 20000; ++i) entries.push_back({"N" + std::to_string(i), bytesOf("x"), kKindVoice});
  entries.push_back({"N7", bytesOf("late"), kKindVoice});
  writeArchive(dir.file("vt_apnd1.vlt"), kFamilyAppend, entries);
  ASSERT_TRUE(open());
  EXPECT_EQ(archives.append[1].entryCount(), 20001);
  for (int i : {0, 7, 12345, 19999}) EXPECT_EQ(archives.append[1].find("N" + std::to_string(i), kKindVoice), i);
  EXPECT_EQ(archives.append[1].find("N7", kKindImage), -1);
}

TEST_F(Archives, HeadersDecideWhatIsOpened) {
  // Slot 0 of the script archive without its scramble mark, graphics slot 0 with another
  // family's type: both ignored, neither an error.
  writeArchive(dir.file("vt_scr.vlt"), kFamilyScript, {{"A", scriptImage("a")}}, -1, 'X');
  writeArchive(dir.file("VT_GRA.VLT"), kFamilyGraphics, {{"G", onePixel(1, 1, 1)}}, '0');
  writeArchive(dir.file("vt_apnd3.vlt"), kFamilyAppend, {{"V", bytesOf("v"), kKindVoice}}, '8');
  ASSERT_TRUE(open()) << failReason;
  EXPECT_EQ(script("A"), "<none>");
  EXPECT_FALSE(imageExists("G"));
  EXPECT_EQ(archives.graphics[0].entryCount(), 0);
  EXPECT_EQ(extractVoice("V"), "");
}

TEST_F(Archives, MissingBaseArchivesAndTheInstallMedium) {
  test::ScratchDir media("media");
  fs::remove(dir.file("vt_gra.vlt"));
  EXPECT_FALSE(open());
  EXPECT_NE(failReason.find("vt_gra.vlt"), std::string::npos);

  writeArchive(dir.file("vt_gra.vlt"), kFamilyGraphics, {});
  fs::remove(dir.file("vt_scr.vlt"));
  EXPECT_FALSE(open()) << "without a medium the script archive must be in the game folder";
  EXPECT_NE(failReason.find("vt_scr.vlt"), std::string::npos);
  EXPECT_TRUE(open(media.path())) << "missing on the medium too: left to the first script load";

  writeArchive(media.file("vt_scr.vlt"), kFamilyScript, {{"A", scrambled(scriptImage("medium"))}});
  writeArchive(media.file("vt_scr2.vlt"), kFamilyScript, {{"B", scrambled(scriptImage("medium"))}});
  writeArchive(dir.file("vt_scr2.vlt"), kFamilyScript, {{"B", scrambled(scriptImage("disk"))}});
  fs::create_directory(media.file("vt_se3"));
  ASSERT_TRUE(open(media.path()));
  EXPECT_EQ(script("A"), "medium");
  EXPECT_EQ(script("B"), "disk") << "a copy in the game folder wins over the medium";
  EXPECT_EQ(archives.effectFolders[2], media.file("vt_se3") + "/");
  EXPECT_EQ(archives.effectFolders[0], dir.file("vt_se") + "/");
  EXPECT_EQ(archives.voiceFolders[9], dir.file("vt_cv10") + "/");

  settings.mediumMustBeOptical = true;  // a plain folder is no CD or DVD: as if none were set
  EXPECT_FALSE(open(media.path()));
}

TEST_F(Archives, DamagedArchivesAreReportedNotTrusted) {
  writeArchive(dir.file("vt_gra.vlt"), kFamilyGraphics, {{"OK", onePixel(1, 2, 3)}, {"CUT", onePixel(1, 2, 3)}});
  fs::resize_file(dir.file("vt_gra.vlt"), fs::file_size(dir.file("vt_gra.vlt")) - 3);
  // An index that claims more records than the file holds.
  writeArchive(dir.file("vt_apnd1.vlt"), kFamilyAppend, {{"A", scriptImage("a"), kKindScript}});
  {
    std::fstream f(dir.file("vt_apnd1.vlt"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(6);
    f.put(char(0x40));
  }
  ASSERT_TRUE(open()) << failReason;
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("vt_apnd1.vlt"), std::string::npos) << reports[0];
  EXPECT_NE(pixelOf(loadImage("OK")), 0u);
  EXPECT_EQ(loadImage("CUT"), -1);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[1].find("past the end"), std::string::npos) << reports[1];

  // The same damage in a base archive stops the start: the game cannot run without it.
  writeArchive(dir.file("vt_gra.vlt"), kFamilyGraphics, {{"A", onePixel(1, 1, 1)}});
  fs::resize_file(dir.file("vt_gra.vlt"), 20);
  EXPECT_FALSE(open());
  EXPECT_NE(failReason.find("index"), std::string::npos) << failReason;
}

TEST_F(Archives, ImageExistsShortcuts) {
  writeArchive(dir.file("vt_gra.vlt"), kFamilyGraphics, {{"BG01", onePixel(1, 1, 1)}});
  ASSERT_TRUE(open());
  settings.isRuleLine = [](const std::string& n) { return n == "#HERO"; };
  EXPECT_FALSE(imageExists(""));
  EXPECT_TRUE(imageExists("bg01"));
  EXPECT_FALSE(imageExists("bg02"));
  EXPECT_TRUE(imageExists("s123")) << "four characters from S exist without a lookup";
  EXPECT_FALSE(imageExists("s1234"));
  EXPECT_TRUE(imageExists("#hero"));
  EXPECT_FALSE(imageExists("#villain"));
}

TEST_F(Archives, MoviesVoicesAndMusic) {
  writeArchive(dir.file("vt_anim.vlt"), kFamilyMovie, {{"OP", bytesOf("movie-bytes")}});
  writeArchive(dir.file("vt_apnd4.vlt"), kFamilyAppend, {{"V01", bytesOf("voice-1"), kKindVoice}});
  writeArchive(dir.file("vt_bgm.vlt"), kFamilyMusic, {{"M03", bytesOf("WADY...")}, {"M3", bytesOf("no")}});
  ASSERT_TRUE(open());

  const std::string movie = extractMovie("op.mpg");
  ASSERT_FALSE(movie.empty());
  EXPECT_EQ(test::readText(movie), "movie-bytes");
  test::writeText(movie, "already there");
  EXPECT_EQ(extractMovie("OP"), movie);
  EXPECT_EQ(test::readText(movie), "already there") << "an extracted movie is reused";
  EXPECT_EQ(extractMovie("ED"), "");

  const std::string voice = extractVoice("v01");
  EXPECT_EQ(test::readText(voice), "voice-1");
  test::writeText(voice, "stale");
  EXPECT_EQ(test::readText(extractVoice("V01")), "voice-1") << "voices are written every time";
  EXPECT_EQ(fs::path(voice).parent_path(), fs::path(movie).parent_path());
  EXPECT_EQ(fs::status(fs::path(voice).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  EXPECT_TRUE(reports.empty());
  for (const char* evil : {"../OP", "A/B", "..", "X\\Y"}) EXPECT_EQ(extractVoice(evil), "") << evil;
  EXPECT_EQ(extractMovie("../../etc/passwd"), "");
  EXPECT_EQ(reports.size(), 5u);

  deleteExtractedFiles();
  EXPECT_FALSE(fs::exists(movie));
  EXPECT_FALSE(fs::exists(voice));
  EXPECT_TRUE(archives.extractedMovie.empty());

  const MusicTrack t = findMusicTrack(3);
  ASSERT_TRUE(t.found);
  EXPECT_EQ(t.path, dir.file("vt_bgm.vlt"));
  EXPECT_EQ(test::readText(t.path).substr(t.offset, t.size), "WADY...");
  EXPECT_FALSE(findMusicTrack(4).found);
  EXPECT_EQ(archives.musicFromArchive, 1);
  test::writeText(dir.file("vt_ogm.vlt"), "");
  ASSERT_TRUE(open());
  EXPECT_EQ(archives.musicFromArchive, 0) << "folder music when the marker is there";

  const std::string folder = fs::path(movie).parent_path().string();
  resetArchives();
  EXPECT_FALSE(fs::exists(folder)) << "the private folder goes with the archives";
}

}  // namespace
}  // namespace velt::resources
