// The table of screens that own the frame.
#include "core/screen.h"

#include <array>
#include <cstddef>

namespace velt::core {

namespace {

// The base Screen with its default methods: press and wheel answer true and the rest do nothing;
// lookups return it for empty or out-of-range entries.
Screen nullScreen;

struct ScreenTable {
  std::array<Screen*, kSystemScreenCount> system{};
  std::array<Screen*, kGameModeCount> mode{};
};
ScreenTable table;

}  // namespace

void setSystemScreen(int n, Screen* screen) {
  // Only 1..7 are stored; entry 0 and any other number are ignored without a report, so system
  // entry 0 always stays empty.
  if (n > 0 && n < kSystemScreenCount) table.system[static_cast<std::size_t>(n)] = screen;
}

void setModeScreen(int n, Screen* screen) {
  if (n >= 0 && n < kGameModeCount) table.mode[static_cast<std::size_t>(n)] = screen;
}

Screen& systemScreen(int n) {
  Screen* s = n > 0 && n < kSystemScreenCount ? table.system[static_cast<std::size_t>(n)] : nullptr;
  return s ? *s : nullScreen;
}

Screen& modeScreen(int n) {
  Screen* s = n >= 0 && n < kGameModeCount ? table.mode[static_cast<std::size_t>(n)] : nullptr;
  return s ? *s : nullScreen;
}

// Value-initialised arrays hold only null pointers, so every lookup gives the null screen until
// owners register again.
void resetScreens() { table = ScreenTable{}; }

}  // namespace velt::core
