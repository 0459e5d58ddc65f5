// Fuzz target: the game description "_CONFIG.VLT", read as the binary file the player
// loads and as the key = value text velt-tool config turns into one.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/config_checks.h"
#include "core/settings.h"
#include "resources/config_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt::core;
  using namespace velt::resources;
  // Binary: every field taken, the screen size checked.
  resetSettings();
  parseConfig(data, size);
  std::array<uint8_t, kConfigSize> config{};
  for (size_t i = 0; i < size && i < config.size(); ++i) config[i] = data[i];
  int w = 0, h = 0;
  std::string why;
  const bool sized = screenSizeFromConfig(config.data(), w, h, why);
  // As text, the binary form never reads back as a description with a size we refuse.
  const std::string text = configToText(data, size);
  std::array<uint8_t, kConfigSize> again{};
  std::vector<ConfigError> errors;
  if (configFromText(text, again, errors) && !sized) __builtin_trap();
  // Text: anything goes in, errors come out with their lines.
  errors.clear();
  configFromText(std::string(reinterpret_cast<const char*>(data), size), again, errors);
  return 0;
}
