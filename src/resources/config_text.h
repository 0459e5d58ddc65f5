// "_CONFIG.VLT" as readable "key = value" text (UTF-8) and back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"

namespace velt::resources {

// The game screen sizes we play. Every screen-sized surface is allocated from them, so a
// description asking for more (or for a negative size) is refused before anything is made;
// 3840 x 2160 is far beyond what these games use and still fits the picture budget.
constexpr int kMinScreenSide = 16;
constexpr int kMaxScreenSide = 3840;
constexpr int64_t kMaxScreenPixels = int64_t{3840} * 2160;
// The screen size a description gives (size code and, for code 4 and more, the stored
// size) -> false with a reason when it is out of range.
bool screenSizeFromConfig(const uint8_t* config, int& width, int& height, std::string& why);

// Unlisted keys are zero. Lists are comma-separated; numbers are decimal or 0x hex; texts are
// UTF-8 (optionally in double quotes) and must fit their field in Shift-JIS with the NUL.
struct ConfigError {
  int line;
  std::string reason;
};
// -> false with one entry per problem.
bool configFromText(const std::string& text, std::array<uint8_t, core::kConfigSize>& out,
                    std::vector<ConfigError>& errors);
// Every key with its value, with short notes, in the same form.
std::string configToText(const uint8_t* data, size_t size);

}  // namespace velt::resources
