// Reading "_CONFIG.VLT" and the registry; the sprite position presets; config text.
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "resources/config_text.h"
#include "engine_fixture.h"
#include "kit/encoding.h"

using namespace velt;
using namespace velt::test;

namespace {

// Switches the process working directory for one test's scope and switches back on destruction.
// `saved` is a default member initialiser, so it runs before the constructor body and captures the
// old directory before the change. The tests that call loadSettings put _CONFIG.VLT in a scratch
// directory and change into it first.
struct Cwd {
  std::string saved = std::filesystem::current_path().string();
  explicit Cwd(const std::string& to) { std::filesystem::current_path(to); }
  ~Cwd() { std::filesystem::current_path(saved); }
};

// Writes v as 16 bits, low byte first. For example 960 = 0x03C0 gives b[off] = 0xC0 and b[off+1] =
// 0x03. Bits above 16 are dropped, and a negative v leaves its two's-complement low half. There is
// no bounds check, so off + 1 must lie inside b.
void put16(std::vector<uint8_t>& b, int off, int v) {
  b[off] = static_cast<uint8_t>(v & 0xFF);
  b[off + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Copies the CP932 bytes without a terminator, so the string ends only because the zero-filled
// buffer already holds a zero after it. There is no bounds check.
void putText(std::vector<uint8_t>& b, int off, const char* utf8) {
  std::string s = kit::toCp932(utf8);
  std::memcpy(b.data() + off, s.data(), s.size());
}

}  // namespace

// Codes 0 to 3 select fixed sizes and ignore the pair stored at 512/514: the 999 and 1 entries
// show that pair is not read. Other codes (4, 9) take the stored width and height as they are.
TEST(Settings, SizeCodesAndStoredSize) {
  struct Case {
    int code, storedW, storedH, w, h;
  } cases[] = {{0, 999, 999, 640, 480},  {1, 999, 999, 800, 600},  {2, 1, 1, 1024, 768},
               {3, 1, 1, 1280, 720},     {4, 960, 540, 960, 540},  {9, 320, 240, 320, 240}};
  for (const auto& c : cases) {
    // Resets the engine in each case so the previous case's screen size cannot carry over.
    core::resetEngineState();
    std::vector<uint8_t> b(4096);
    b[520] = static_cast<uint8_t>(c.code);
    put16(b, 512, c.storedW);
    put16(b, 514, c.storedH);
    core::parseConfig(b.data(), b.size());
    EXPECT_EQ(core::process.screenWidth, c.w) << "size code " << c.code;
    EXPECT_EQ(core::process.screenHeight, c.h) << "size code " << c.code;
  }
}

// A 200-byte file must parse as if the missing bytes were zero. The key place at 128 and the
// section at 160 are empty, so the key name falls back to the text at 0 and the section to the
// title at 64. The fields left at zero come back as the defaults checked below.
TEST(Settings, ShortFileReadsZeroFilledAndRegistryPlaceFallsBack) {
  ScratchDir dir("settings");
  freshEngine(dir.file("cfg"));
  std::vector<uint8_t> b(200);  // far shorter than 4096
  putText(b, 0, "FallbackKey");
  putText(b, 64, "ゲーム");
  kit::writeFile(dir.file("_CONFIG.VLT"), b.data(), b.size());
  Cwd cwd(dir.path());
  // loadSettings returns false on success and true on failure, as the missing-file test shows.
  ASSERT_FALSE(core::loadSettings());
  EXPECT_EQ(core::process.screenWidth, 640);  // size code 0 from the zero fill
  EXPECT_EQ(core::settings.regKeyName, "FallbackKey");
  EXPECT_EQ(core::settings.regSection, kit::toCp932("ゲーム"));
  EXPECT_EQ(core::gameKey(), "Software\\FallbackKey");
  EXPECT_EQ(core::settings.choiceGap, 20);
  EXPECT_EQ(core::settings.values1584[0], 256);
  EXPECT_EQ(core::settings.slotsPerRow, 2);
  EXPECT_EQ(core::settings.slotRows, 5);
  EXPECT_EQ(core::settings.current[11], 127);
  EXPECT_EQ(core::settings.current[12], 100);
}

// With no _CONFIG.VLT in the current directory, loading fails and returns true.
TEST(Settings, MissingDescriptionFails) {
  ScratchDir dir("settings");
  freshEngine(dir.file("cfg"));
  Cwd cwd(dir.path());
  EXPECT_TRUE(core::loadSettings());
}

TEST(Settings, RegistryValuesAndNames) {
  ScratchDir dir("settings");
  freshEngine(dir.file("cfg"));
  std::vector<uint8_t> b(4096);
  putText(b, 64, "Title");
  putText(b, 128, "Maker\\Game");
  putText(b, 160, "Sec");
  putText(b, 192, "太郎");
  b[518] = 20;     // base font size
  b[0x620] = 2;    // CFG_SCR default: maximised
  b[0x626] = 3;    // SOUND_GLOBAL default
  kit::writeFile(dir.file("_CONFIG.VLT"), b.data(), b.size());
  // The key is "Software\\" followed by the text at 128, and the section is the text at 160. The
  // registry values written here are read back under that key and section.
  std::string key = "Software\\Maker\\Game";
  kit::regWriteInt(key, "Sec", "FONT_ADJ", -2);
  kit::regWriteString(key, "Sec", "NAME1", kit::toCp932("花子"));
  Cwd cwd(dir.path());
  ASSERT_FALSE(core::loadSettings());
  EXPECT_EQ(core::process.screenMode, 2);
  EXPECT_EQ(core::settings.soundGlobal, 3);
  // The base size 20 at byte 518 plus FONT_ADJ -2 gives 18.
  EXPECT_EQ(core::process.fontSize, 18);
  EXPECT_EQ(core::settings.animSafe, 10);
  // A NAME1 value in the registry sets nameChanged and S(6).
  EXPECT_EQ(core::settings.nameChanged, 1);
  EXPECT_EQ(core::S(6), 1);
}

// A GAME_SET_DIR value in the engine's own key makes loadSettings change into the folder under the
// current directory that holds _CONFIG.VLT. The folder's non-ASCII name exercises the CP932 path
// handling. Size code 1 from that file then gives 800.
TEST(Settings, GameSetDirAutoChangesIntoItsFolder) {
  ScratchDir dir("settings");
  freshEngine(dir.file("cfg"));
  std::string sub = dir.path() + "/" + "ホシゾラＸ";
  std::filesystem::create_directories(sub);
  std::vector<uint8_t> b(4096);
  b[520] = 1;
  kit::writeFile(sub + "/_CONFIG.VLT", b.data(), b.size());
  kit::regWriteString(core::kEngineKey, core::kEngineSection, "GAME_SET_DIR", kit::toCp932("自動"));
  // loadSettings itself changes directory, but Cwd still restores the directory it saved before.
  Cwd cwd(dir.path());
  ASSERT_FALSE(core::loadSettings());
  EXPECT_EQ(std::filesystem::current_path().string(), std::filesystem::path(sub).string());
  EXPECT_EQ(core::process.screenWidth, 800);
}

// Each text colour takes four bytes from 1824, stored blue, green, red. Byte 1828 = 0x12 is
// therefore the blue of colour 1, and alpha becomes 0xFF at load. applyDefaultTextColours replaces
// all eight colours only when colour 0 has no RGB.
TEST(Settings, FirstTextColourBlackMeansDefaults) {
  core::resetSettings();
  std::vector<uint8_t> b(4096);
  b[1824 + 4] = 0x12;  // second colour set, first left black
  core::parseConfig(b.data(), b.size());
  EXPECT_EQ(core::settings.textColours[1], 0xFF000012u);  // alpha forced at load
  core::applyDefaultTextColours();
  EXPECT_EQ(core::settings.textColours[0], 0xFFFFFFFFu);
  EXPECT_EQ(core::settings.textColours[1], 0xFFC0C0C0u);
  EXPECT_EQ(core::settings.textColours[7], 0xFFFFFF00u);

  // Colour 0 now has blue 1, so it is not black and both loaded colours survive the default step.
  b[1824] = 0x01;  // a first colour that is not black keeps all eight
  core::parseConfig(b.data(), b.size());
  core::applyDefaultTextColours();
  EXPECT_EQ(core::settings.textColours[0], 0xFF000001u);
  EXPECT_EQ(core::settings.textColours[1], 0xFF000012u);
}

// Byte 704 picks the mode and 706 holds a 16-bit value. Mode 0 uses a fixed table that differs for
// an 800-wide screen. Mode 1 gives S(70) as a percent of the width: 50% of 800 is 400. Mode 2
// gives S(70) in pixels. Modes 1 and 2 leave S(71) and S(84) at 0.
TEST(Settings, LayoutPresets) {
  struct Case {
    int sizeCode, mode, value, s70, s71, s84;
  } cases[] = {
      {1, 0, 0, 400, 250, 700},   // 800 wide: its own table
      {0, 0, 0, 320, 120, 820},   // any other width
      {1, 1, 50, 400, 0, 0},      // percent of the width
      {1, 2, 123, 123, 0, 0},     // pixels
  };
  for (const auto& c : cases) {
    core::resetEngineState();
    // Clears the variable banks so the previous case's S values cannot pass for this case's
    // results.
    core::resetAllBanks();
    std::vector<uint8_t> b(4096);
    b[520] = static_cast<uint8_t>(c.sizeCode);
    b[704] = static_cast<uint8_t>(c.mode);
    put16(b, 706, c.value);
    core::parseConfig(b.data(), b.size());
    core::applyLayoutPresets();
    EXPECT_EQ(core::S(70), c.s70) << "mode " << c.mode;
    EXPECT_EQ(core::S(71), c.s71) << "mode " << c.mode;
    EXPECT_EQ(core::S(84), c.s84) << "mode " << c.mode;
    EXPECT_EQ(core::S(55), 0);
    EXPECT_EQ(core::S(174), 255);
  }
}

// Layout entries take eight bytes each from 760, with x at +0 and height at +6, so entry 3 starts
// at 784. Voice prefixes take twelve bytes each from 1024: two characters, then four 16-bit values
// at +4. A prefix with all four values set is upper-cased and enables its entry from 32. One
// without them comes back empty and leaves its entry off. The group at 1216 holds a flag and four
// values that drive entry 48.
TEST(Settings, LayoutRectsAndVoicePrefixes) {
  core::resetSettings();
  std::vector<uint8_t> b(4096);
  put16(b, 760 + 8 * 3, 10);  // entry 3
  put16(b, 760 + 8 * 3 + 6, 40);
  std::memcpy(b.data() + 1024, "cv", 2);  // prefix 0 with a whole rectangle
  for (int k = 0; k < 4; ++k) put16(b, 1028 + 2 * k, 5 + k);
  std::memcpy(b.data() + 1036, "xx", 2);  // prefix 1 without one
  put16(b, 1216, 1);                      // group 0 flag, first rect whole
  for (int k = 0; k < 4; ++k) put16(b, 1218 + 2 * k, 1);
  put16(b, 1776, 7);  // entry 228 on, 229 off
  core::parseConfig(b.data(), b.size());
  const auto& r = core::settings.layoutRects;
  EXPECT_EQ(r[3].x, 10);
  EXPECT_EQ(r[3].height, 40);
  EXPECT_TRUE(r[32].enabled);
  EXPECT_EQ(core::settings.voicePrefixes[0], "CV");
  EXPECT_FALSE(r[33].enabled);
  EXPECT_EQ(core::settings.voicePrefixes[1], "");
  EXPECT_TRUE(r[48].enabled);
  EXPECT_FALSE(r[49].enabled);
  EXPECT_TRUE(r[228].enabled);
  EXPECT_FALSE(r[229].enabled);
}

// configFromText writes each key to its byte place. The title goes to 64 as CP932, size_code to
// 520, screen_width little-endian to 512, the first face_offset value as a signed byte to 557, and
// text_colours as blue, green, red from 1824.
TEST(ConfigText, RoundTripAndErrors) {
  std::array<uint8_t, 4096> b{};
  std::vector<resources::ConfigError> errors;
  ASSERT_TRUE(resources::configFromText("title = \"星空\"\nsize_code = 4\nscreen_width = 960\nscreen_height = 540\n"
                                     "face_offset = -3, 4\ntext_colours = 0xFF8000\nrect_230 = 1,2,3,4\n",
                                     b, errors));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[64])), kit::toCp932("星空"));
  EXPECT_EQ(b[520], 4);
  EXPECT_EQ(b[512] | (b[513] << 8), 960);
  EXPECT_EQ(static_cast<int8_t>(b[557]), -3);
  EXPECT_EQ(b[1824], 0x00);
  EXPECT_EQ(b[1825], 0x80);
  EXPECT_EQ(b[1826], 0xFF);
  EXPECT_EQ(b[750], 4);
  // Both buffers start zero-filled, so the comparison covers all 4096 bytes: configToText must
  // keep everything configFromText wrote.
  std::array<uint8_t, 4096> again{};
  ASSERT_TRUE(resources::configFromText(resources::configToText(b.data(), b.size()), again, errors));
  EXPECT_EQ(again, b);

  // Five bad lines: 256 does not fit the byte, nope is no key, a 70-character title exceeds its
  // 63-byte room, ten is not a number, and key_disable has too many values. Errors come in line
  // order with one-based line numbers.
  EXPECT_FALSE(resources::configFromText("size_code = 256\nnope = 1\ntitle = " + std::string(70, 'x') +
                                          "\nfont_size = ten\nkey_disable = 1,1,1,1,1,1,1\n",
                                      b, errors));
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0].line, 1);
  EXPECT_EQ(errors[1].line, 2);
  EXPECT_NE(errors[2].reason.find("holds 63"), std::string::npos);
}
