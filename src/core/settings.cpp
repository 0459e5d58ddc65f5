// Loading "_CONFIG.VLT" and the registry values; the sprite position presets.
#include "core/settings.h"


#include <cstring>

#include "core/config_checks.h"
#include "core/report.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "core/variables.h"

namespace velt::core {

// The one settings record of the process, filled by parseConfig and loadSettings; resetSettings
// puts every struct default back.
Settings settings;

const char* const kEngineKey = "Software\\Quarrylane";
const char* const kEngineSection = "VELT";

void resetSettings() { settings = Settings{}; }

// Any offset outside 0..4095 reads as 0, so the multi-byte readers below may run past either end
// and simply see zeros.
int configByte(int offset) {
  return offset >= 0 && offset < kConfigSize ? settings.config[static_cast<size_t>(offset)] : 0;
}

// Little-endian: 0x34 at the offset and 0x12 after it give 0x1234.
int configUShort(int offset) { return configByte(offset) | (configByte(offset + 1) << 8); }

// Reinterprets the 16 bits as signed: stored bytes FF FF give -1, not 65535.
int configShort(int offset) { return static_cast<int16_t>(configUShort(offset)); }

// Takes at most size bytes and stops at the first zero, so a text that fills its whole slot needs
// no terminator; bytes are kept unchanged.
std::string configText(int offset, int size) {
  std::string s;
  for (int i = 0; i < size; ++i) {
    int c = configByte(offset + i);
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

namespace {

// Low half first, then the high half shifted up 16 bits.
uint32_t configU32(int offset) {
  return static_cast<uint32_t>(configUShort(offset)) | (static_cast<uint32_t>(configUShort(offset + 2)) << 16);
}

// x, y, width and height as signed 16-bit values, 8 bytes per rectangle; callers keep entry below
// kLayoutRectCount because the index is used as given.
void readRect(int entry, int offset, int enabled) {
  LayoutRect& r = settings.layoutRects[static_cast<size_t>(entry)];
  r.x = configShort(offset);
  r.y = configShort(offset + 2);
  r.width = configShort(offset + 4);
  r.height = configShort(offset + 6);
  r.enabled = enabled;
}

// Rectangles packed 8 bytes apart, all enabled: readRects(0, 32, 760) fills entries 0..31 from
// offsets 760..1015.
void readRects(int firstEntry, int count, int offset) {
  for (int i = 0; i < count; ++i) readRect(firstEntry + i, offset + 8 * i, 1);
}

// Zero or negative in any field counts as no rectangle.
bool allPositive(const LayoutRect& r) { return r.x > 0 && r.y > 0 && r.width > 0 && r.height > 0; }

void readLayoutRects() {
  readRect(72, 736, 1);
  readRect(230, 744, 1);
  readRects(0, 32, 760);
  readRect(71, 1016, 1);
  // Voice prefixes with their buttons: a prefix counts only with a whole rectangle.
  for (int i = 0; i < 16; ++i) {
    // Each voice entry is 12 bytes, a 4-byte prefix then a rectangle at +4: entry 0 starts at
    // 1024, entry 15 at 1204.
    int off = 1024 + 12 * i;
    readRect(32 + i, off + 4, 0);
    LayoutRect& r = settings.layoutRects[static_cast<size_t>(32 + i)];
    std::string prefix = kit::upperCp932(configText(off, 4));
    // readRect stored 0; the entry is turned on only when both the rectangle and the prefix are
    // present.
    r.enabled = allPositive(r) && !prefix.empty();
    settings.voicePrefixes[static_cast<size_t>(i)] = r.enabled ? prefix : "";
  }
  // Four button groups, each with a flag and four rectangles.
  for (int g = 0; g < 4; ++g) {
    // Each group is 34 bytes, a 2-byte flag then four 8-byte rectangles; the last group ends at
    // 1216 + 136 = 1352, where the next run starts.
    int off = 1216 + 34 * g;
    int flag = configUShort(off);
    for (int k = 0; k < 4; ++k) {
      int entry = 48 + 4 * g + k;
      readRect(entry, off + 2 + 8 * k, 0);
      LayoutRect& r = settings.layoutRects[static_cast<size_t>(entry)];
      // A zero flag turns off all four rectangles of its group, however well formed they are.
      r.enabled = allPositive(r) && flag != 0;
    }
  }
  readRects(82, 7, 1352);
  readRects(64, 7, 1408);
  readRects(73, 9, 1600);
  // These rectangles count as enabled whenever their x value is nonzero.
  for (int i = 0; i < 2; ++i) readRect(228 + i, 1776 + 8 * i, configShort(1776 + 8 * i) != 0);
  for (int i = 0; i < 4; ++i) readRect(231 + i, 1888 + 8 * i, configShort(1888 + 8 * i) != 0);
}

}  // namespace

namespace {
std::string screenProblem;  // why the stored screen size is refused; "" when it is fine
std::string failure;        // see settingsFailure
}  // namespace

// Empty unless the last loadSettings found a problem worth telling; loadSettings clears it at its
// start.
const std::string& settingsFailure() { return failure; }

// Codes 0..3 pick a fixed size (code 1 gives 800x600); a larger code takes the width and height
// stored at 512 and 514. width and height are written only on success, why only on failure; config
// must hold at least 521 bytes.
bool screenSizeFromConfig(const uint8_t* config, int& width, int& height, std::string& why) {
  static const int kSizes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
  const int code = config[520];
  if (code < 4) {
    width = kSizes[code][0];
    height = kSizes[code][1];
    return true;
  }
  // Read as signed, so a stored FF FF is -1 and fails the minimum.
  const int w = int16_t(config[512] | (config[513] << 8));
  const int h = int16_t(config[514] | (config[515] << 8));
  // The product is widened to 64 bits so the pixel limit check cannot overflow.
  if (w < kMinScreenSide || h < kMinScreenSide || w > kMaxScreenSide || h > kMaxScreenSide ||
      int64_t{w} * h > kMaxScreenPixels) {
    why = "screen size " + std::to_string(w) + "x" + std::to_string(h) + " (size_code " + std::to_string(code) +
          ") is out of range: each side " + std::to_string(kMinScreenSide) + ".." + std::to_string(kMaxScreenSide) +
          ", at most 3840x2160 pixels";
    return false;
  }
  width = w;
  height = h;
  return true;
}

// Replaces the whole stored description: bytes past 4096 are ignored and a short input leaves
// zeros behind it. It also sets the process screen size and window sizing.
void parseConfig(const uint8_t* data, size_t size) {
  settings.config.fill(0);
  // With size 0 the buffer stays all zero and data is never read.
  if (size) std::memcpy(settings.config.data(), data, size < kConfigSize ? size : kConfigSize);
  Settings& s = settings;

  s.fallbackKeyName = configText(0, 64);
  s.gameTitle = configText(64, 64);
  s.regKeyName = configText(128, 32);
  s.regSection = configText(160, 32);
  for (int i = 0; i < 4; ++i) s.defaultNames[static_cast<size_t>(i)] = configText(192 + 16 * i, 16);
  for (int i = 0; i < 32; ++i) s.musicLoopMs[static_cast<size_t>(i)] = static_cast<uint16_t>(configUShort(384 + 2 * i));

  s.fontChoice = configByte(516);
  s.preferMeiryo = configByte(517);
  s.baseFontSize = configByte(518);
  s.sizeCode = configByte(520);
  // A size out of range is refused by loadSettings; until then nothing is sized from it.
  screenProblem.clear();
  // The screen size must be known before spriteBaseLine and presetX below, which scale by it; a
  // refused size leaves 640x480 meanwhile.
  if (!screenSizeFromConfig(settings.config.data(), process.screenWidth, process.screenHeight, screenProblem)) {
    process.screenWidth = 640;
    process.screenHeight = 480;
  }
  s.indentWrapped = configByte(522);
  s.textWaitMode = configByte(524);
  s.nameCentred = configByte(525);
  s.nameBracketMode = configByte(526);
  s.windowSizing = configByte(527);
  process.windowSizing = s.windowSizing;

  s.spritePlacement = configByte(552);
  s.spriteScale = configByte(553);
  // A percentage of the screen height: 75 at height 600 gives 450 pixels.
  s.spriteBaseLine = configByte(554) * process.screenHeight / 100;
  s.faceHAnchor = configByte(555);
  s.faceVAnchor = configByte(556);
  s.faceX = static_cast<int8_t>(configByte(557));
  s.faceY = static_cast<int8_t>(configByte(558));
  s.faceIndent = configByte(559);
  int ruby = configByte(584);
  // A zero byte keeps the defaults 10 and 7; any other value sets both to that same number.
  s.rubySize = ruby ? ruby : 10;
  s.rubyRaise = ruby ? ruby : 7;

  s.presetMode = configByte(704);
  // In mode 1 a value of 25 at width 800 becomes 200 pixels; other modes keep the stored value as
  // pixels.
  for (int i = 0; i < 15; ++i) {
    int v = configShort(706 + 2 * i);
    // Mode 1 gives percentages of the screen width.
    s.presetX[static_cast<size_t>(i)] = s.presetMode == 1 ? v * process.screenWidth / 100 : v;
  }

  readLayoutRects();

  // A zero byte falls back to 2 slots per row and 5 rows.
  s.slotsPerRow = configByte(1528) ? configByte(1528) : 2;
  s.slotRows = configByte(1529) ? configByte(1529) : 5;
  for (int i = 0; i < 16; ++i) {
    s.userDefaults[static_cast<size_t>(i)] = static_cast<uint8_t>(configByte(1568 + i));
    int v = configByte(1584 + i);
    // A byte cannot hold 256, so 0 stands for it.
    s.values1584[static_cast<size_t>(i)] = v ? v : 256;
  }
  // The forced alpha turns a stored 0 into 0xFF000000, which applyDefaultTextColours takes as no
  // colour given.
  for (int i = 0; i < 8; ++i) s.textColours[static_cast<size_t>(i)] = configU32(1824 + 4 * i) | 0xFF000000u;
  for (int i = 0; i < 6; ++i) s.keyDisable[static_cast<size_t>(i)] = static_cast<uint8_t>(configByte(1856 + i));
  s.choiceCentreY = configShort(1872);
  s.choiceX = configShort(1874);
  s.choiceGap = configByte(1876) ? configByte(1876) : 20;

  // The fallbacks come last, after both texts have been read.
  if (s.regKeyName.empty()) s.regKeyName = s.fallbackKeyName;
  if (s.regSection.empty()) s.regSection = s.gameTitle;
}

std::string gameKey() { return "Software\\" + settings.regKeyName; }

void writeGameInt(const std::string& name, int value) {
  std::string why;
  // A failed write is reported and not retried; the caller carries on.
  if (!kit::regWriteInt(gameKey(), settings.regSection, name, value, &why)) reportError(kReportResource, why);
}

void writeGameString(const std::string& name, const std::string& value) {
  std::string why;
  if (!kit::regWriteString(gameKey(), settings.regSection, name, value, &why)) reportError(kReportResource, why);
}

namespace {

// A registry value out of [lo, hi] (or no number at all) is reset to `def` and written
// back, with a report, so the next start reads a value the player can use.
int keptInRange(const std::string& key, const std::string& sec, const std::string& name, int lo, int hi, int def) {
  // Reading the text first tells a missing value from a stored number, and keeps the raw text for
  // the check and the report.
  const std::string raw = kit::regReadString(key, sec, name, "");
  if (raw.empty()) return def;  // not set
  const int value = kit::regReadInt(key, sec, name, def);
  // The raw text must be exactly the decimal form of the number read, so text such as "01" or "2x"
  // counts as bad, whatever regReadInt makes of it.
  if (raw == std::to_string(value) && value >= lo && value <= hi) return value;
  reportError(kReportResource, kit::registryPath() + ": " + name + "=" + raw + " is out of range (" + std::to_string(lo) +
                                   ".." + std::to_string(hi) + "); reset to " + std::to_string(def));
  // Written back so the next start reads def instead of the bad value.
  writeGameInt(name, def);
  return def;
}

}  // namespace

// Returns true (failed) when no description is found, when it cannot be read, or when its screen
// size is refused; false only after the full registry pass. The folder change comes first because
// the description is looked up in the current folder.
bool loadSettings() {
  failure.clear();
  Settings& s = settings;
  // 1. The data folder override.
  s.gameSetDir = kit::regReadString(kEngineKey, kEngineSection, "GAME_SET_DIR", "");
  if (!s.gameSetDir.empty()) {
    // One special value is replaced by a fixed folder name; any other value is used as given.
    std::string dir = s.gameSetDir == kit::toCp932(u8"自動") ? kit::toCp932(u8"ホシゾラＸ") : s.gameSetDir;
    // Folder names are CP932 inside the engine; the file system speaks UTF-8.
    if (!kit::changeDirectory(kit::toUtf8(dir))) {
      // The original keeps running in the old folder; so do we.
    }
  }
  // 2. The description: exactly the first 4096 bytes, zero-filled when shorter.
  std::string path = kit::findFileNoCase(".", "_CONFIG.VLT");
  std::vector<uint8_t> bytes;
  // No such file: failed, with failure left empty so nothing is told.
  if (path.empty()) return true;
  std::string reason;
  if (!kit::readFileHead(path, bytes, kConfigSize, &reason)) {
    // Missing ends the player silently; anything else (a pipe, a device) is said.
    if (reason != "not found") failure = "_CONFIG.VLT: " + reason;
    return true;
  }
  // 3.-5.
  parseConfig(bytes.data(), bytes.size());
  // A refused screen size stops here, so no registry value is read and those fields keep their
  // defaults.
  if (!screenProblem.empty()) {
    failure = "_CONFIG.VLT: " + screenProblem;
    return true;
  }
  // The settings file is read once from here on; a problem with it is told, and it is
  // never written over.
  const std::string problem = kit::registryProblem();
  if (!problem.empty()) reportError(kReportResource, kit::registryPath() + ": " + problem);

  // 6. The game's own registry place.
  const std::string key = gameKey();
  const std::string& sec = s.regSection;
  s.cdDir = kit::regReadString(key, sec, "CDDir", "");
  process.paths.mediaDir = s.cdDir;
  // The window menu is built from the screen mode: a mode out of range is reset first.
  const int defaultMode = s.userDefaults[0] <= 2 ? s.userDefaults[0] : 0;
  s.cfgScr = keptInRange(key, sec, "CFG_SCR", 0, 2, defaultMode);
  process.screenMode = s.cfgScr;
  s.soundGlobal = kit::regReadInt(key, sec, "SOUND_GLOBAL", s.userDefaults[6]);
  s.fsX = kit::regReadInt(key, sec, "FS_X", 0);
  s.fsY = kit::regReadInt(key, sec, "FS_Y", 0);
  // D1..D5 are copied as the current settings; D2 and D5 are also mirrored into the play state.
  for (int d = 1; d <= 5; ++d) s.current[static_cast<size_t>(d)] = s.userDefaults[static_cast<size_t>(d)];
  play.keepVoiceOnAdvance = s.current[2];
  play.wheelOpensBacklog = s.current[5];
  s.fontPrimitive = kit::regReadInt(key, sec, "FONT_PRIMITIVE", 0);
  s.nameChanged = 0;
  for (int i = 0; i < 4; ++i) {
    auto& name = s.names[static_cast<size_t>(i)];
    name = kit::regReadString(key, sec, "NAME" + std::to_string(i + 1), s.defaultNames[static_cast<size_t>(i)]);
    // One name differing from its default is enough for the flag, which is mirrored into S6 for
    // scripts.
    if (name != s.defaultNames[static_cast<size_t>(i)]) s.nameChanged = 1;
  }
  core::S(kNameChanged) = s.nameChanged;
  s.animSafe = kit::regReadInt(key, sec, "ANIM_SAFE", 10);
  s.animType = kit::regReadInt(key, sec, "ANIM_TYPE", 0);
  s.fontName = kit::regReadString(key, sec, "FONT_NAME", "");
  process.fontFace = s.fontName;
  s.fontBold = kit::regReadInt(key, sec, "FONT_BOLD", 0);
  s.fontAdj = keptInRange(key, sec, "FONT_ADJ", -kMaxFontAdjust, kMaxFontAdjust, 0);
  s.fontYAdj = keptInRange(key, sec, "FONT_Y_ADJ", -kMaxFontAdjust, kMaxFontAdjust, 0);
  s.latestSave = kit::regReadInt(key, sec, "LATEST_SAVE", 0);
  s.latestSavePage = kit::regReadInt(key, sec, "LATEST_SAVE_PAGE", 0);

  // 7.
  process.fontSize = s.baseFontSize + s.fontAdj;
  s.sliderDefault = configByte(1544);
  // D8..D13 are copied; a zero in D11 or D12 is replaced by 127 or 100.
  for (int d = 8; d <= 13; ++d) s.current[static_cast<size_t>(d)] = s.userDefaults[static_cast<size_t>(d)];
  if (s.current[11] == 0) s.current[11] = 127;
  if (s.current[12] == 0) s.current[12] = 100;
  return false;
}

// Presets from the description when presetMode is nonzero; otherwise offsets around the screen
// centre: width 800 gives S71 = 400 - 150 = 250, width 1024 uses the other table, giving 512 - 200
// = 312.
void applyLayoutPresets() {
  using core::S;
  const int w = process.screenWidth;
  if (settings.presetMode != 0) {
    for (int i = 0; i < 15; ++i) S(70 + i) = settings.presetX[static_cast<size_t>(i)];
  } else {
    const int h = w / 2;
    static const int k800[15] = {0, -150, 150, -250, 0, 250, -250, -100, 100, 250, -300, -150, 0, 150, 300};
    static const int kOther[15] = {0, -200, 200, -320, 0, 320, -450, -150, 150, 450, -500, -250, 0, 250, 500};
    const int* d = w == 800 ? k800 : kOther;
    for (int i = 0; i < 15; ++i) S(70 + i) = h + d[i];
  }
  // S55..S69 are cleared and S170..S174 set to 255.
  for (int i = 55; i <= 69; ++i) S(i) = 0;
  for (int i = 170; i <= 174; ++i) S(i) = 255;
}

void applyDefaultTextColours() {
  static const uint32_t kDefaults[8] = {0xFFFFFFFF, 0xFFC0C0C0, 0xFFFFFFFF, 0xFFFFFF00,
                                        0xFFFFFFFF, 0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFF00};
  // Only an opaque-black first colour, that is a stored 0, replaces the whole table with the
  // defaults; otherwise all eight stored colours are kept.
  if (settings.textColours[0] == 0xFF000000u)
    for (int i = 0; i < 8; ++i) settings.textColours[static_cast<size_t>(i)] = kDefaults[i];
  // The story's text colours: S30 unread, S31 read, S32/S33 choices, S34/S35 backlog and
  // scroll-back, S36/S37 the load and save screens.
  for (int i = 0; i < 8; ++i) S(30 + i) = static_cast<int32_t>(settings.textColours[static_cast<size_t>(i)]);
}

}  // namespace velt::core
