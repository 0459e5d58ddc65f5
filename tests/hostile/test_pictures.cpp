// Hostile pictures and archives: sizes that would cost gigabytes are refused from the
// header, cheaply, with a report naming the entry; the player and velt-tool go on.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "hostile/hostile_fixture.h"
#include "kit/jpeg.h"
#include "kit/kit.h"
#include "resources/archive_format.h"
#include "resources/image_codec.h"

using namespace velt;
using namespace velt::test;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::vector<uint8_t> b;
  EXPECT_TRUE(kit::readFile(path, b)) << path;
  return b;
}

}  // namespace

// A 174-byte progressive JPEG declaring 65500 x 65500 pixels is refused from its header,
// before the library allocates or reads anything for it.
TEST(PictureBombs, JpegIsRefusedFromItsHeader) {
  const std::vector<uint8_t> jpeg = bytesOf(inputFile("jpeg_bomb.jpg"));
  kit::PixelVector pixels;
  int w = 0, h = 0;
  std::string why;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(kit::decodeJpegPixels(jpeg.data(), jpeg.size(), pixels, w, h, why));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
  EXPECT_NE(why.find("65500x65500"), std::string::npos) << why;
  EXPECT_TRUE(pixels.empty());
}

// The engine's format: the size from the header is held against one pixel budget before
// the output is allocated; PNG through the kit keeps the same budget.
TEST(PictureBombs, EngineFormatAndPngKeepThePixelBudget) {
  for (const char* name : {"picture_bomb.vlt", "picture_17gb.vlt"}) {
    const std::vector<uint8_t> archive = bytesOf(inputFile(name));
    resources::ArchiveHeader header;
    std::string why;
    ASSERT_TRUE(resources::parseArchiveHeader(archive.data(), archive.size(), header, why));
    std::vector<resources::ArchiveRecord> records;
    const auto family = header.type == '2' ? resources::kFamilyAppend : resources::kFamilyGraphics;
    ASSERT_TRUE(resources::parseArchiveIndex(archive.data() + 16, archive.size() - 16, header, family, records, why));
    const auto& r = records.at(0);
    std::vector<uint8_t> out;
    int w = 0, h = 0;
    EXPECT_FALSE(resources::decodeImage(archive.data() + r.offset, r.size, out, w, h, why)) << name;
    EXPECT_NE(why.find("larger than the"), std::string::npos) << why;
    EXPECT_TRUE(out.empty());
  }
  EXPECT_TRUE(kit::pictureSizeAllowed(4096, 4096));
  EXPECT_FALSE(kit::pictureSizeAllowed(4097, 4096));
  EXPECT_FALSE(kit::pictureSizeAllowed(16385, 2));
  EXPECT_LT(kit::createImage(8192, 8192), 0);
}

// velt-tool unpack on an archive whose picture asks for 17 GB: a report, the rest goes on,
// and memory stays small.
TEST(PictureBombs, UnpackReportsAndStaysSmall) {
  ScratchDir dir("unpack-bomb");
  Measured m = runMeasured({binDir() + "/velt-tool", "unpack", "-o", dir.file("out"), inputFile("picture_17gb.vlt")});
  EXPECT_EQ(m.status, 1) << m.out;
  EXPECT_NE(m.out.find("HUGE"), std::string::npos) << m.out;
  EXPECT_NE(m.out.find("65535x65535"), std::string::npos) << m.out;
  EXPECT_BOUNDED(m);
}

// In the player a picture bomb (engine format in an append archive, or JPEG) is a report
// naming the picture; the game goes on.
TEST(PictureBombs, PlayerReportsAndPlaysOn) {
  ScratchDir dir("play-bomb");
  struct Case {
    const char* input;
    const char* as;
    const char* reason;
  };
  const Case cases[] = {
      {"picture_bomb.vlt", "vt_apnd1.vlt", "16384x16384"},
      {"jpeg_bomb.vlt", "vt_jpg.vlt", "65500x65500"},
  };
  for (const Case& c : cases) {
    const std::string game = dir.file(std::string("game-") + c.as);
    makeHostileGame(game);
    copyFile(inputFile(c.input), game + "/" + c.as);
    Measured m = playHostile(game, dir.file(std::string("cfg-") + c.as), "9 dump " + dir.file("d.json") + "\n");
    EXPECT_EQ(m.status, 0) << m.out;
    EXPECT_NE(m.out.find("BOMB"), std::string::npos) << m.out;
    EXPECT_NE(m.out.find(c.reason), std::string::npos) << m.out;
    EXPECT_TRUE(fs::exists(dir.file("d.json"))) << c.input;  // it played on to frame 9
    fs::remove(dir.file("d.json"));
    EXPECT_BOUNDED(m);
  }
}

// An archive whose index claims 65535 records of 65535 bytes, in a sparse file that really
// is that large, is refused by the record-size bound before anything is read.
TEST(ArchiveBombs, SparseIndexIsRefusedCheaply) {
  ScratchDir dir("sparse");
  const std::string game = dir.file("game");
  makeHostileGame(game);
  copyFile(inputFile("sparse_index_head.vlt"), game + "/vt_apnd2.vlt");
  ASSERT_EQ(truncate((game + "/vt_apnd2.vlt").c_str(), off_t{16} + off_t{65535} * 65535), 0);
  Measured m = playHostile(game, dir.file("cfg"), "3 dump " + dir.file("d.json") + "\n", 5);
  EXPECT_EQ(m.status, 0) << m.out;
  EXPECT_NE(m.out.find("vt_apnd2.vlt"), std::string::npos) << m.out;
  EXPECT_NE(m.out.find("record size 65535"), std::string::npos) << m.out;
  EXPECT_TRUE(fs::exists(dir.file("d.json")));
  EXPECT_BOUNDED(m);
  Measured list = runMeasured({binDir() + "/velt-tool", "list", game + "/vt_apnd2.vlt"});
  EXPECT_EQ(list.status, 1) << list.out;
  EXPECT_BOUNDED(list);
}

// A pipe or a device in place of an archive is refused at once instead of hanging start-up
// or feeding it without end.
TEST(ArchiveBombs, PipesAndDevicesAreRefused) {
  ScratchDir dir("fifo");
  const std::string game = dir.file("game");
  makeHostileGame(game);
  ASSERT_EQ(mkfifo((game + "/vt_apnd1.vlt").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", game + "/vt_jpg.vlt");
  Measured m = playHostile(game, dir.file("cfg"), "3 dump " + dir.file("d.json") + "\n", 5);
  EXPECT_EQ(m.status, 0) << m.out;
  EXPECT_NE(m.out.find("vt_apnd1.vlt: is not a regular file"), std::string::npos) << m.out;
  EXPECT_NE(m.out.find("vt_jpg.vlt: is not a regular file"), std::string::npos) << m.out;
  EXPECT_TRUE(fs::exists(dir.file("d.json")));
  EXPECT_BOUNDED(m);
}
