// Read marks of message lines, seen flags of the gallery pictures and the E flags.
#pragma once

#include <functional>
#include <string>

namespace velt::script {

// Hooks into subsystems that are wired at start-up. Each may be empty: then the step it
// stands for is left out. Wiped: never during a run (resetMarkHooks for tests).
struct MarkHooks {
  // Writes the system data (E, G, read marks, seen flags) after READFLAG and SEENFLAG.
  std::function<void()> writeSystemData;
  // Redraws the skip indicator when the read state of the text under it changed.
  std::function<void()> refreshSkipIndicator;
  // Position of a picture name in the viewer's picture-name list, -1 when absent.
  std::function<int(const std::string& name)> findPictureName;
};
extern MarkHooks markHooks;
void resetMarkHooks();

// Marks and flags out of their range read as clear and are never written.
bool testReadMark(int n);
void setReadMark(int n);
void clearReadMark(int n);

bool testSeenFlag(int n);
void setSeenFlag(int n);
void clearSeenFlag(int n);

bool testEFlag(int n);
void setEFlag(int n);

// The read-mark check made for every message line and speaker line of `slot`: marks the
// line as read, starts or stops skipping by the player's skip policy (G65) and returns the
// text colour to draw the line with (S30 unread, S31 read when G54 is set).
int checkReadMark(int slot);

// READFLAG: marks (mode != 0) or clears the read marks first..last, then writes the system data.
void readFlag(int mode, int first, int last);
// SEENFLAG: marks or clears the seen flags of the pictures from `firstName` to `lastName` in
// the viewer's list, then writes the system data; nothing when either is missing or the
// second comes before the first.
void seenFlag(int mode, const std::string& firstName, const std::string& lastName);

}  // namespace velt::script
