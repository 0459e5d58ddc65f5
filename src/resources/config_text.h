// "_CONFIG.VLT" as readable "key = value" text (UTF-8) and back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"

namespace velt::resources {

// Unlisted keys are zero, except message_window: without it the window is placed across
// the bottom of the screen. Lists are comma-separated; numbers are decimal or 0x hex; texts are
// UTF-8 (optionally in double quotes) and must fit their field in Shift-JIS with the NUL.
struct ConfigError {
  int line;
  std::string reason;
  std::string note = "";  // what to do about it, when there is more to say
};
// -> false with one entry per problem.
bool configFromText(const std::string& text, std::array<uint8_t, core::kConfigSize>& out,
                    std::vector<ConfigError>& errors);
// Every key with its value, with short notes, in the same form.
std::string configToText(const uint8_t* data, size_t size);

}  // namespace velt::resources
