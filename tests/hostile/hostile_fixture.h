// Shared set-up of the hostile-input tests: a small game to plant hostile files in, and
// runs of the programs measured for time and peak memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace velt::test {

// Peak resident memory a run may reach on any hostile input, and the time it may take.
constexpr long kPeakLimitKb = 256 * 1024;
// Sanitized builds on a busy machine start slowly; the bound there only catches a hang.
constexpr int kRunSeconds = 90;
double runLimitSeconds();

struct Measured {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;  // stdout and stderr together
  long maxRssKb = 0;
  double seconds = 0;
  bool timedOut = false;
};
// Runs a program (no shell) with a time limit; kills it when the time is up.
Measured runMeasured(const std::vector<std::string>& argv, int seconds = kRunSeconds);

// Address-sanitized builds keep freed memory in quarantine and shadow every byte, so their
// resident size says little about what a release build needs; the memory bound is skipped.
bool memoryMeasurable();

std::string inputFile(const std::string& name);  // tests/hostile_inputs/NAME

// A game folder made by build-game whose start script shows the picture BOMB, then waits.
// `extraStart` goes before the picture command.
void makeHostileGame(const std::string& dir, const std::string& extraStart = "");

// The player on a game folder, headless for a few frames, settings in `configDir`.
Measured playHostile(const std::string& game, const std::string& configDir, const std::string& input = "",
                     int frames = 10);

void copyFile(const std::string& from, const std::string& to);

#define EXPECT_BOUNDED(m)                                                                   \
  do {                                                                                      \
    EXPECT_FALSE((m).timedOut) << (m).out;                                                  \
    EXPECT_LT((m).seconds, runLimitSeconds()) << (m).out;                                   \
    if (memoryMeasurable()) {                                                               \
      EXPECT_LT((m).maxRssKb, kPeakLimitKb) << (m).out;                                     \
    }                                                                                       \
  } while (0)

}  // namespace velt::test
