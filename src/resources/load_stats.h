// What loading resources has cost since the start.
#pragma once

#include <cstdint>

namespace velt::resources {

// Never wiped: headless frames count it against their budget, so a script that loads
// pictures in a loop still gives steady frames.
struct LoadStats {
  uint64_t pixelsDecoded = 0;
};
extern LoadStats loadStats;

}  // namespace velt::resources
