// Checks of the game description and the settings file against what the player can use.
#pragma once

#include <cstdint>
#include <string>

namespace velt::core {

// The game screen sizes we play. Every screen-sized surface is allocated from them, so a
// description asking for more (or for a negative size) is refused before anything is made;
// 3840 x 2160 is far beyond what these games use and still fits the picture budget.
constexpr int kMinScreenSide = 16;
constexpr int kMaxScreenSide = 3840;
constexpr int64_t kMaxScreenPixels = int64_t{3840} * 2160;
// The screen size a description gives (size code and, for code 4 and more, the stored
// size) -> false with a reason when it is out of range.
bool screenSizeFromConfig(const uint8_t* config, int& width, int& height, std::string& why);

// Registry values that size or select something are kept to what the player can use; a
// value outside (a damaged or hand-edited file) is reset to its default and written back.
constexpr int kMaxFontAdjust = 64;

// Why the last loadSettings failed, naming the file, when that must be told: "" for a
// missing "_CONFIG.VLT" (no game here, which ends the player silently).
const std::string& settingsFailure();

}  // namespace velt::core
