// The game description "_CONFIG.VLT", the player's registry values, and layoutRects.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velt::core {

constexpr int kConfigSize = 4096;
constexpr int kLayoutRectCount = 300;

struct LayoutRect {
  int x = 0, y = 0, width = 0, height = 0;
  int enabled = 0;
};

// Everything loadSettings reads. Filled once at start-up and kept for the run; registry
// values are written back by their owners when the player changes them.
struct Settings {
  // The whole description as read (zero-filled past a short file). Layout values that later
  // screens read stay here at their offsets: use configByte/configShort.
  std::array<uint8_t, kConfigSize> config{};

  std::string fallbackKeyName;  // offset 0
  std::string gameTitle;        // 64
  std::string regKeyName;       // 128, or the fallback key name when empty
  std::string regSection;       // 160, or the game title when empty
  std::array<std::string, 4> defaultNames;  // 192, 208, 224, 240
  std::array<uint16_t, 32> musicLoopMs{};   // 384
  int fontChoice = 0;        // 516: 0 mincho, 1 gothic
  int preferMeiryo = 0;      // 517
  int baseFontSize = 0;      // 518
  int sizeCode = 0;          // 520
  int indentWrapped = 0;     // 522
  int textWaitMode = 0;      // 524
  int nameCentred = 0;       // 525
  int nameBracketMode = 0;   // 526
  int windowSizing = 0;      // 527
  int spritePlacement = 0;   // 552
  int spriteScale = 0;       // 553
  int spriteBaseLine = 0;    // 554, converted to pixels
  int faceHAnchor = 0, faceVAnchor = 0, faceX = 0, faceY = 0, faceIndent = 0;  // 555..559
  int rubySize = 10, rubyRaise = 7;  // 584
  int presetMode = 0;                // 704
  std::array<int, 15> presetX{};     // 706, in pixels
  std::array<std::string, 16> voicePrefixes;  // 1024, upper-cased; "" when the entry is off
  int slotsPerRow = 2, slotRows = 5;          // 1528, 1529
  std::array<uint8_t, 16> userDefaults{};     // D0..D15 at 1568
  std::array<int, 16> values1584{};           // 0 reads as 256
  std::array<uint32_t, 8> textColours{};      // 1824, alpha forced to 0xFF
  std::array<uint8_t, 6> keyDisable{};        // K0..K5 at 1856
  int choiceCentreY = 0, choiceX = 0, choiceGap = 20;  // 1872..1876

  // Registry values.
  std::string gameSetDir;
  std::string cdDir;
  int cfgScr = 0;
  int soundGlobal = 0;
  int fsX = 0, fsY = 0;
  int fontPrimitive = 0;
  std::array<std::string, 4> names;
  int nameChanged = 0;
  int animSafe = 10;
  int animType = 0;
  std::string fontName;
  int fontBold = 0;
  int fontAdj = 0;
  int fontYAdj = 0;
  int latestSave = 0;
  int latestSavePage = 0;

  // The current user settings that the description gives defaults for (index = D number),
  // and the first value at offset 1544.
  std::array<int, 16> current{};
  int sliderDefault = 0;

  std::array<LayoutRect, kLayoutRectCount> layoutRects{};
};
extern Settings settings;

void resetSettings();

int configByte(int offset);
int configShort(int offset);  // signed 16-bit
int configUShort(int offset);
std::string configText(int offset, int size);

// Reads the description and the registry. -> failed: true only when "_CONFIG.VLT" cannot
// be opened.
bool loadSettings();
// Parses a description already in memory (tests and velt-tool config use it too).
void parseConfig(const uint8_t* data, size_t size);

// The sprite position presets into S55..S84 and the default opacities S170..S174.
void applyLayoutPresets();
// At the game-state reset: a black first text colour means "use the defaults".
void applyDefaultTextColours();

// The registry places: engine "Software\Quarrylane" / "VELT", and the game's own.
extern const char* const kEngineKey;
extern const char* const kEngineSection;
std::string gameKey();
void writeGameInt(const std::string& name, int value);
void writeGameString(const std::string& name, const std::string& value);

}  // namespace velt::core
