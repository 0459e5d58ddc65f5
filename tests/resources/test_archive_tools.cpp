// velt-tool pack, list and unpack, run as an author would.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kit/jpeg.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "support/test_support.h"

namespace velt::resources {
namespace {

namespace fs = std::filesystem;

// The tool binary is expected in the test binary folder, built with the tests.
std::string tool() { return test::binDir() + "/velt-tool"; }

// The tool path becomes argv[0]; each test reads the exit status and `out`, where both listings
// and error messages are looked for.
test::RunResult velt(std::vector<std::string> args) {
  args.insert(args.begin(), tool());
  return test::run(args);
}

// The left third is fully transparent and the rest opaque, so a round trip that lost alpha would
// fail; seed shifts only the red channel. Example: picture(97, 61, 1) at (0,0) gives 0x00010000.
kit::Surface picture(int w, int h, uint32_t seed) {
  kit::Surface s;
  s.width = w;
  s.height = h;
  s.pixels.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      s.pixels[size_t(y) * w + x] = (x < w / 3 ? 0u : 0xFF000000u) | uint32_t((x * 5 + seed) & 0xFF) << 16 |
                                    uint32_t((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF);
  return s;
}

// A load that yields no surface gives an empty vector, so the comparison fails instead of
// dereferencing null.
kit::PixelVector pngPixels(const std::string& path) {
  const int h = kit::loadPng(path);
  const kit::Surface* s = kit::surface(h);
  kit::PixelVector px = s ? s->pixels : kit::PixelVector{};
  kit::deleteSurface(h);
  return px;
}

// A compiled script image of `lines` source lines.
std::string scriptImage(const std::string& code, int lines) {
  // The 16-byte header stores the code size at bytes 0 and 4 and the line count at byte 12, one
  // byte each, so code and line count must stay below 256.
  std::string v(16, '\0');
  v[0] = char(code.size());
  v[4] = char(code.size());
  v[12] = char(lines);
  return v + code;
}

// PNG sources must come back pixel for pixel under upper-cased base names; the JPEG is lossy, so
// only its pixel count is checked.
TEST(ArchiveTools, PicturesRoundTripThroughPackAndUnpack) {
  test::ScratchDir d("tools-pics");
  const kit::Surface a = picture(97, 61, 1), b = picture(800, 3, 2);
  ASSERT_TRUE(kit::savePng(d.file("bg01.png"), a));
  ASSERT_TRUE(kit::savePng(d.file("Ev02.png"), b));
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(kit::encodeJpeg(a, 90, jpeg));
  std::ofstream(d.file("photo.jpg"), std::ios::binary).write(reinterpret_cast<char*>(jpeg.data()), jpeg.size());

  auto r = velt({"pack", "--family", "graphics", "-o", d.file("vt_gra.vlt"), d.file("bg01.png"),
                 d.file("Ev02.png"), d.file("photo.jpg")});
  ASSERT_EQ(r.status, 0) << r.out;
  r = velt({"unpack", "-o", d.file("out"), d.file("vt_gra.vlt")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(pngPixels(d.file("out/BG01.png")), a.pixels);
  EXPECT_EQ(pngPixels(d.file("out/EV02.png")), b.pixels);
  EXPECT_EQ(pngPixels(d.file("out/PHOTO.png")).size(), a.pixels.size()) << "a JPEG source is re-encoded";

  // The player reads the same archive.
  r = velt({"pack", "--family", "script", "-o", d.file("vt_scr.vlt")});
  ASSERT_EQ(r.status, 0) << r.out;
  // The scratch folder is not optical media, so the medium check is switched off before opening.
  settings.mediumMustBeOptical = false;
  ASSERT_FALSE(openArchives(d.path(), ""));
  const int h = loadImage("bg01");
  ASSERT_NE(kit::surface(h), nullptr);
  EXPECT_EQ(kit::surface(h)->pixels, a.pixels);
  kit::deleteSurface(h);
  // Archives are closed so later tests start with none open.
  resetArchives();
}

TEST(ArchiveTools, ScriptsAreScrambledWithReadMarkBases) {
  test::ScratchDir d("tools-scripts");
  const std::string one = scriptImage("first script code", 12), two = scriptImage("second", 30);
  test::writeText(d.file("_start.CMP"), one);
  test::writeText(d.file("ch02.cmp"), two);
  const std::string key = "qwertyu135790";
  auto r = velt({"pack", "--family", "script", "--scramble-key", key, "--read-mark-base", "100", "-o",
                 d.file("vt_scr.vlt"), d.file("_start.CMP"), d.file("ch02.cmp")});
  ASSERT_EQ(r.status, 0) << r.out;
  // With a scramble key the script text must not appear in the archive bytes.
  EXPECT_EQ(test::readText(d.file("vt_scr.vlt")).find("first script"), std::string::npos);

  r = velt({"list", d.file("vt_scr.vlt")});
  ASSERT_EQ(r.status, 0) << r.out;
  // A 16-byte header plus 36 bytes per record for two records puts data at 88; the second script
  // then starts at 88 + 33 = 121. Read-mark bases grow by each script's line count: 100 for
  // _START, 100 + 12 = 112 for CH02.
  const size_t dataStart = 16 + 2 * (12 + 24);
  EXPECT_EQ(r.out, "0\t_START\t" + std::to_string(one.size()) + "\t" + std::to_string(dataStart) + "\t-\t100\n" +
                       "1\tCH02\t" + std::to_string(two.size()) + "\t" + std::to_string(dataStart + one.size()) +
                       "\t-\t112\n");

  r = velt({"unpack", "--scramble-key", key, "-o", d.file("out"), d.file("vt_scr.vlt")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(test::readText(d.file("out/_START.CMP")), one);
  EXPECT_EQ(test::readText(d.file("out/CH02.CMP")), two);

  // The player with the game's key.
  r = velt({"pack", "--family", "graphics", "-o", d.file("vt_gra.vlt")});
  ASSERT_EQ(r.status, 0) << r.out;
  settings.mediumMustBeOptical = false;
  std::string why;
  ASSERT_TRUE(setScrambleKey(key, why));
  ASSERT_FALSE(openArchives(d.path(), ""));
  std::vector<uint8_t> out;
  int base = 0;
  // The player, given the same key, must unscramble CH02 byte for byte and report the base the
  // packer listed.
  ASSERT_TRUE(readScriptEntry("CH02", out, base));
  EXPECT_EQ(std::string(out.begin(), out.end()), two);
  EXPECT_EQ(base, 112);
  // Settings go back to defaults so the key and the medium flag do not leak into other tests.
  settings = Settings();
  resetArchives();
}

TEST(ArchiveTools, AppendArchivesTakeTheKindFromTheFile) {
  test::ScratchDir d("tools-append");
  test::writeText(d.file("fix.CMP"), scriptImage("patched", 4));
  ASSERT_TRUE(kit::savePng(d.file("fix.png"), picture(4, 4, 0)));
  test::writeText(d.file("v001.ogg"), "OggS....");
  test::writeText(d.file("notes.txt"), "?");
  // Each list line ends with kind and base: here the script is kind 0, the picture kind 1, the
  // sound kind 2, and V001's size is its 8 bytes.
  auto r = velt({"pack", "--family", "append", "-o", d.file("vt_apnd1.vlt"), d.file("fix.CMP"),
                 d.file("fix.png"), d.file("v001.ogg")});
  ASSERT_EQ(r.status, 0) << r.out;
  r = velt({"list", d.file("vt_apnd1.vlt")});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("0\tFIX\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t0\t0\n1\tFIX\t"), std::string::npos) << r.out;  // script: kind 0, base 0
  EXPECT_NE(r.out.find("\t1\t0\n2\tV001\t8\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.rfind("\t2\t0\n"), std::string::npos) << r.out;

  // A file of unknown kind fails the whole pack with status 1 and leaves no archive behind.
  r = velt({"pack", "--family", "append", "-o", d.file("bad.vlt"), d.file("notes.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(d.file("notes.txt") + ": cannot tell its kind"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(d.file("bad.vlt")));
  r = velt({"pack", "--family", "jpeg", "-o", d.file("bad.vlt"), d.file("fix.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("not a JPEG"), std::string::npos) << r.out;
}

TEST(ArchiveTools, UnpackNeverLeavesTheOutputFolder) {
  test::ScratchDir d("tools-evil");
  std::vector<ArchiveRecord> recs = {{"../escape", 1}, {"a/b", 1}, {"..", 1}, {"OK", 1}, {"ok", 1}};
  std::vector<uint8_t> bytes;
  std::string why;
  // Five one-byte records get bytes '1' to '5' appended, so each record's content shows which
  // record was written.
  ASSERT_TRUE(layoutArchive(kFamilyMovie, false, recs, bytes, why));
  bytes.insert(bytes.end(), {'1', '2', '3', '4', '5'});
  std::ofstream(d.file("vt_anim.vlt"), std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), bytes.size());
  fs::create_directory(d.file("out"));
  // Names with a slash or "..", and a later duplicate, are refused with status 1, yet the other
  // record is still written.
  auto r = velt({"unpack", "-o", d.file("out/inner"), d.file("vt_anim.vlt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("name refused"), std::string::npos) << r.out;
  std::vector<std::string> made;
  for (auto& e : fs::recursive_directory_iterator(d.path())) made.push_back(fs::relative(e.path(), d.path()).string());
  std::sort(made.begin(), made.end());
  // Movie records are written with the .mpg extension; "OK" and "ok" collide after upper-casing,
  // so only one file appears.
  EXPECT_EQ(made, (std::vector<std::string>{"out", "out/inner", "out/inner/OK.mpg", "vt_anim.vlt"}));
  // "OK" is the fourth record, so its byte is '4'.
  EXPECT_EQ(test::readText(d.file("out/inner/OK.mpg")), "4") << "the first record of a name is the one kept";
}

TEST(ArchiveTools, BadArgumentsAndDamagedArchives) {
  test::ScratchDir d("tools-bad");
  // Status 2 marks bad arguments: no family, an unknown family, a refused key, a missing archive
  // path or a missing -o.
  EXPECT_EQ(velt({"pack", "-o", d.file("x.vlt")}).status, 2);
  EXPECT_EQ(velt({"pack", "--family", "sounds", "-o", d.file("x.vlt")}).status, 2);
  EXPECT_EQ(velt({"pack", "--family", "script", "--scramble-key", "abc", "-o", d.file("x.vlt")}).status, 2);
  EXPECT_EQ(velt({"list"}).status, 2);
  EXPECT_EQ(velt({"unpack", d.file("x.vlt")}).status, 2);

  // Status 1 marks a damaged archive, with the path leading the message.
  test::writeText(d.file("short.vlt"), "VT");
  auto r = velt({"list", d.file("short.vlt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(d.file("short.vlt") + ": file too short"), std::string::npos) << r.out;

  test::writeText(d.file("m.wady"), "WADY-data");
  ASSERT_EQ(velt({"pack", "--family", "music", "-o", d.file("vt_bgm.vlt"), d.file("m.wady")}).status, 0);
  std::string whole = test::readText(d.file("vt_bgm.vlt"));
  // Dropping two bytes leaves the last record past the end, and unpack must not write a partial
  // file.
  test::writeText(d.file("cut.vlt"), whole.substr(0, whole.size() - 2));
  r = velt({"list", d.file("cut.vlt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("runs past the end"), std::string::npos) << r.out;
  r = velt({"unpack", "-o", d.file("out"), d.file("cut.vlt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(d.file("out/M.wady")));
  // Byte 6 is taken as the record count here, so raising it makes the index claim records the file
  // does not hold.
  whole[6] = 9;  // nine records claimed, one there
  test::writeText(d.file("count.vlt"), whole);
  r = velt({"list", d.file("count.vlt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("index claims 9 records"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace velt::resources
