// The kit's system services: registry file, instance lock, file lookup, text encoding,
// headless clock and scripted input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kit/encoding.h"
#include "kit/kit.h"
#include "kit/kit_local.h"
#include "support/test_support.h"

#include <zlib.h>

using namespace velt;
using namespace velt::test;

namespace {

void headlessIn(const std::string& configDir, const std::string& input = "", int frameMs = 16) {
  kit::Options o;
  o.headless = true;
  o.configDir = configDir;
  o.inputFile = input;
  o.frameMs = frameMs;
  kit::configure(o);
  kit::setGraphMode(64, 48);
}

}  // namespace

TEST(Registry, ValuesRoundTripPerKeyAndSection) {
  ScratchDir dir("reg");
  headlessIn(dir.path());
  std::string key = "Software\\Game", name = kit::toCp932("名前");
  EXPECT_EQ(kit::regReadInt(key, "A", "CFG_SCR", 7), 7);
  kit::regWriteInt(key, "A", "CFG_SCR", 2);
  kit::regWriteInt(key, "B", "CFG_SCR", 1);
  kit::regWriteString(key, "A", "NAME1", name);
  kit::regWriteInt(key, "A", "CFG_SCR", 0);
  EXPECT_EQ(kit::regReadInt(key, "A", "CFG_SCR", 7), 0);
  EXPECT_EQ(kit::regReadInt(key, "B", "CFG_SCR", 7), 1);
  EXPECT_EQ(kit::regReadString(key, "A", "NAME1", ""), name);
  // The file is readable text, in UTF-8.
  std::string text = readText(dir.file("registry.ini"));
  EXPECT_NE(text.find("[Software\\Game\\A]"), std::string::npos) << text;
  EXPECT_NE(text.find("NAME1=名前"), std::string::npos) << text;
}

TEST(Registry, DamagedFileCountsAsEmptyAndIsReplaced) {
  ScratchDir dir("reg");
  headlessIn(dir.path());
  const char kJunk[] = "\x00\xff\xfe garbage without sections\n=\n[unclosed\nx";
  std::string junk(kJunk, sizeof kJunk - 1);
  writeText(dir.file("registry.ini"), junk);
  EXPECT_EQ(kit::regReadInt("K", "S", "V", 5), 5);
  kit::regWriteInt("K", "S", "V", 9);
  EXPECT_EQ(kit::regReadInt("K", "S", "V", 5), 9);
  std::string text = readText(dir.file("registry.ini"));
  EXPECT_EQ(text.find("garbage"), std::string::npos) << text;
  // Not a file at all: reads give defaults, writes do not crash.
  std::filesystem::remove(dir.file("registry.ini"));
  std::filesystem::create_directories(dir.file("registry.ini"));
  EXPECT_EQ(kit::regReadInt("K", "S", "V", 5), 5);
  kit::regWriteInt("K", "S", "V", 1);
}

TEST(InstanceLock, OnePerGameFolder) {
  ScratchDir dir("lock");
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  std::filesystem::create_directories(dir.file("a"));
  std::filesystem::create_directories(dir.file("b"));
  ASSERT_TRUE(kit::acquireInstanceLock("TEST_LOCK", dir.file("a")));
  std::string lock;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("velt"))) lock = e.path().string();
  ASSERT_FALSE(lock.empty());
  // Another process cannot take it while we hold it, even when the file inside is gone.
  EXPECT_NE(run({"/usr/bin/flock", "-n", lock, "true"}).status, 0);
  std::filesystem::remove(lock + "/pid");
  EXPECT_NE(run({"/usr/bin/flock", "-n", lock, "true"}).status, 0);
  kit::releaseInstanceLock();
  EXPECT_EQ(run({"/usr/bin/flock", "-n", lock, "true"}).status, 0);
}

TEST(Files, NamesMatchWithoutLetterCase) {
  ScratchDir dir("files");
  writeText(dir.file("VT_SCR.VLT"), "x");
  EXPECT_EQ(kit::findFileNoCase(dir.path(), "vt_scr.vlt"), dir.file("VT_SCR.VLT"));
  EXPECT_EQ(kit::findFileNoCase(dir.path(), "VT_SCR.VLT"), dir.file("VT_SCR.VLT"));
  EXPECT_EQ(kit::findFileNoCase(dir.path(), "vt_gra.vlt"), "");
  EXPECT_FALSE(kit::isOpticalMedia(dir.path()));
  EXPECT_FALSE(kit::isOpticalMedia(""));
}

TEST(Encoding, Cp932RoundTripAndUpperCase) {
  std::string sj = kit::toCp932("ソースabc");
  EXPECT_EQ(sj.size(), 9u);
  EXPECT_EQ(kit::toUtf8(sj), "ソースabc");
  // "ソ" is 0x83 0x5C: its trail byte is a backslash and must not be touched.
  EXPECT_EQ(kit::upperCp932(sj), kit::toCp932("ソースABC"));
  std::string out;
  EXPECT_FALSE(kit::utf8ToCp932("\xff\xfe", out));
  EXPECT_FALSE(kit::cp932ToUtf8("\x81", out));
}

TEST(Headless, ClockAndScriptedInput) {
  ScratchDir dir("headless");
  writeText(dir.file("in.txt"),
            "# a comment line\n"
            "0 keydown SHIFT\n"
            "1 move 10 20   # trailing comment\n"
            "1 click\n"
            "2 key A\n"
            "2 wheel -2\n"
            "3 drop some/FILE.S\n"
            "3 shot " + dir.file("f3.png") + "\n"
            "4 quit\n");
  headlessIn(dir.path(), dir.file("in.txt"));
  ASSERT_EQ(kit::init(), 0);
  EXPECT_TRUE(kit::keyHeld(kit::kKeyShift));  // frame 0 applies before start-up
  EXPECT_EQ(kit::clockMs(), 0);
  kit::present();  // -> frame 1
  EXPECT_EQ(kit::clockMs(), 16);
  int x, y;
  kit::mousePosition(x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(kit::mouseButtons(), 1);
  kit::present();  // -> frame 2: the click is released, A pressed
  EXPECT_EQ(kit::mouseButtons(), 0);
  EXPECT_TRUE(kit::keyHeld(kit::keyCodeFromName("A")));
  EXPECT_EQ(kit::takeWheel(), -2);
  EXPECT_EQ(kit::takeWheel(), 0);
  kit::present();  // -> frame 3
  EXPECT_FALSE(kit::keyHeld(kit::keyCodeFromName("A")));
  auto dropped = kit::takeDroppedFiles();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_NE(dropped[0].find("some/FILE.S"), std::string::npos);
  EXPECT_EQ(kit::processMessages(), 0);
  kit::present();  // frame 3 is shot, -> frame 4: quit
  EXPECT_TRUE(std::filesystem::exists(dir.file("f3.png")));
  EXPECT_EQ(kit::processMessages(), -1);
}

TEST(Headless, KeyNamesFollowScanCodes) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"ESC", 1},   {"BACKSPACE", 14}, {"W", 17},   {"R", 19},     {"ENTER", 28}, {"CTRL", 29},
               {"A", 30},    {"S", 31},         {"L", 38},   {"SHIFT", 42}, {"SPACE", 57}, {"UP", 200},
               {"PGUP", 201}, {"DOWN", 208},    {"PGDN", 209}, {"Z", 44},   {"M", 50},     {"?", -1}};
  for (const auto& c : cases) EXPECT_EQ(kit::keyCodeFromName(c.name), c.code) << c.name;
}

// A 16-bit PNG without a gamma chunk (as image editors write them) keeps its colours.
TEST(Png, SixteenBitWithoutGammaIsSrgb) {
  auto be32 = [](std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto chunk = [&](std::string& png, const char* type, const std::string& data) {
    be32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  std::string ihdr;
  be32(ihdr, 1);
  be32(ihdr, 1);
  ihdr += std::string("\x10\x06\x00\x00\x00", 5);  // 16-bit RGBA
  // One pixel: R 0x4A4A, G 0x8A8A, B 0x3A3A, A 0xFFFF after a filter byte of 0.
  const unsigned char row[] = {0, 0x4A, 0x4A, 0x8A, 0x8A, 0x3A, 0x3A, 0xFF, 0xFF};
  uLongf packedSize = compressBound(sizeof row);
  std::string packed(packedSize, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, row, sizeof row), Z_OK);
  packed.resize(packedSize);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  ScratchDir dir("png16");
  writeText(dir.file("p.png"), png);
  int h = kit::loadPng(dir.file("p.png"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(kit::surface(h)->pixels[0], 0xFF4A8A3Au);
  kit::deleteSurface(h);
}

// A key or button tapped between two reads is seen held by the next read, then released.
TEST(WindowInput, ShortTapsAreSeenOnce) {
  ScratchDir dir("taps");
  headlessIn(dir.path());
  uint8_t keys[256];
  kit::keyEvent(kit::kKeyW, true);
  kit::keyEvent(kit::kKeyW, false);
  kit::readKeyboard(keys);
  EXPECT_NE(keys[kit::kKeyW], 0);
  kit::readKeyboard(keys);
  EXPECT_EQ(keys[kit::kKeyW], 0);
  // A key held across reads is released as soon as it is let go.
  kit::keyEvent(kit::kKeyA, true);
  kit::readKeyboard(keys);
  kit::keyEvent(kit::kKeyA, false);
  kit::readKeyboard(keys);
  EXPECT_EQ(keys[kit::kKeyA], 0);

  kit::buttonEvent(1, true);
  kit::buttonEvent(1, false);
  EXPECT_EQ(kit::mouseButtons(), 1);
  EXPECT_EQ(kit::mouseButtons(), 0);
}

// The text field: whole CP932 characters up to its size, characters without a CP932 form
// dropped, Backspace taking back a double-byte character whole, keys it takes kept from the
// game, and no typing once it has ended.
TEST(WindowInput, TextFieldKeepsWholeCharacters) {
  ScratchDir dir("field");
  headlessIn(dir.path());
  uint8_t keys[256];
  kit::openTextEntry(4, false, 0, 0);
  kit::textEntryInput("a\xF0\x9F\x98\x80\xE3\x81\x82\xE3\x81\x84");  // a, an emoji, あ, い
  EXPECT_EQ(kit::textEntryText(), kit::toCp932(u8"a\u3042")) << "い would pass four bytes";
  kit::keyEvent(kit::kKeyBackspace, true);
  EXPECT_EQ(kit::textEntryText(), "a");
  kit::keyEvent(kit::kKeyEsc, true);
  EXPECT_EQ(kit::textEntryState(), kit::kEntryTyping) << "cancel not allowed";
  kit::textEntryComposing("\xE3\x81\x8B");
  kit::keyEvent(kit::kKeyEnter, true);
  EXPECT_EQ(kit::textEntryState(), kit::kEntryTyping) << "Enter while composing is the input method's";
  kit::textEntryInput("\xE3\x81\x8B");
  kit::keyEvent(kit::kKeyEnter, true);
  EXPECT_EQ(kit::textEntryState(), kit::kEntryEntered);
  kit::readKeyboard(keys);
  EXPECT_EQ(keys[kit::kKeyEnter], 0) << "the field took Enter";
  kit::textEntryInput("b");
  EXPECT_EQ(kit::textEntryText(), kit::toCp932(u8"a\u304b"));
  kit::resetTextEntry();
  EXPECT_EQ(kit::textEntryState(), kit::kEntryTyping);
  EXPECT_EQ(kit::textEntryText(), "");
  kit::closeTextEntry();
  EXPECT_EQ(kit::textEntryState(), kit::kEntryClosed);
  kit::keyEvent(kit::kKeyEnter, true);
  kit::readKeyboard(keys);
  EXPECT_NE(keys[kit::kKeyEnter], 0) << "with no field the key is the game's";
}
