// Read marks, seen flags, E flags and the read-mark check of message lines.
#include "script/readmarks.h"

#include <algorithm>

#include "core/state.h"
#include "core/sysvars.h"
#include "script/slot.h"
#include "core/variables.h"

namespace velt::script {

using namespace velt::core;

// Shared hook table for this file; an empty hook means its step is skipped, and resetMarkHooks
// puts all three back to empty.
MarkHooks markHooks;

void resetMarkHooks() { markHooks = MarkHooks{}; }

namespace {

// The range is half-open: with a count of 1000, the values 0..999 pass, while -1 and 1000 fail.
bool inRange(int n, int count) { return n >= 0 && n < count; }

void writeSystemData() {
  if (markHooks.writeSystemData) markHooks.writeSystemData();
}

}  // namespace

// The range test comes first and short-circuits, so testBit is never given an index outside the
// array, and an out-of-range mark reads as clear.
bool testReadMark(int n) { return inRange(n, kReadMarkCount) && testBit(vars.readMarks.data(), n); }
void setReadMark(int n) {
  if (inRange(n, kReadMarkCount)) setBit(vars.readMarks.data(), n, true);
}
void clearReadMark(int n) {
  if (inRange(n, kReadMarkCount)) setBit(vars.readMarks.data(), n, false);
}

bool testSeenFlag(int n) { return inRange(n, kSeenFlagCount) && testBit(vars.seenFlags.data(), n); }
void setSeenFlag(int n) {
  if (inRange(n, kSeenFlagCount)) setBit(vars.seenFlags.data(), n, true);
}
void clearSeenFlag(int n) {
  if (inRange(n, kSeenFlagCount)) setBit(vars.seenFlags.data(), n, false);
}

// The E flags have a fixed bound of 1000 and, unlike the other two sets, no clear function in this
// file.
bool testEFlag(int n) { return inRange(n, 1000) && testBit(vars.E.data(), n); }
void setEFlag(int n) {
  if (inRange(n, 1000)) setBit(vars.E.data(), n, true);
}

int checkReadMark(int slot) {
  const int line = (slot >= 0 && slot < kSlotCount) ? slots.slot[slot].currentLine : 0;
  const int base = slots.readMarkBase;
  const int n = base + line;
  // A script without read marks must not touch the marks of the scripts that have them.
  const bool hasMarks = base >= 0;
  auto markRead = [&] {
    if (hasMarks) setReadMark(n);
  };
  core::Play& play = core::play;
  // The previous shown state is kept so that the skip indicator is redrawn only when the state
  // flips.
  const int wasRead = S(kReadStateShown);

  // When S22 is set, the line is marked before the test below, so even a first showing then counts
  // as read and takes S31 when G54 is set.
  if (S(22) != 0) markRead();

  // Ctrl skips everything, read or not, and counts what it passes as read.
  if (play.ctrlSkip) {
    S(kReadStateShown) = 0;
    // Under Ctrl skip the shown state is always 0 and the indicator is not refreshed; an unread
    // line is marked here but still drawn in the unread colour.
    if (hasMarks && testReadMark(n)) return G(kColourReadText) != 0 ? S(31) : S(30);
    markRead();
    return S(30);
  }

  if (!hasMarks) {
    // A script without marks always shows as read in the unread colour, and its skip state is left
    // as it was.
    S(kReadStateShown) = 1;
    return S(30);
  }

  int colour = S(30);
  if (testReadMark(n)) {
    if (G(kColourReadText) != 0) colour = S(31);
    S(kReadStateShown) = 1;
    // Policy 1 restarts skipping on read lines from the player's request; policies 0 and 1 stop it
    // on unread lines; policy 2 and above never change it here.
    if (G(kSkipPolicy) == 1) {
      play.skipOn = play.skipRequest;
      S(kSkipMirror) = play.skipRequest;
    }
  } else {
    S(kReadStateShown) = 0;
    if (G(kSkipPolicy) < 2) {
      play.skipOn = 0;
      S(kSkipMirror) = 0;
    }
  }
  if (S(kReadStateShown) != wasRead && markHooks.refreshSkipIndicator) markHooks.refreshSkipIndicator();
  // Marking comes after the test, so a line's first showing uses S30 and later showings are
  // treated as read.
  markRead();
  return colour;
}

void readFlag(int mode, int first, int last) {
  // A range reaching past the marks only touches the marks that exist.
  const int from = std::max(first, 0);
  // Both ends are clamped, so first -5 starts at 0; if first is greater than last, nothing is
  // changed, but the system data is still written.
  const int to = std::min(last, kReadMarkCount - 1);
  for (int n = from; n <= to; ++n) {
    if (mode != 0)
      setReadMark(n);
    else
      clearReadMark(n);
  }
  writeSystemData();
}

void seenFlag(int mode, const std::string& firstName, const std::string& lastName) {
  // Without a picture lookup nothing is changed and nothing is written.
  if (!markHooks.findPictureName) return;
  const int first = markHooks.findPictureName(firstName);
  const int last = markHooks.findPictureName(lastName);
  // A missing name or a reversed pair leaves the flags alone and skips the write.
  if (first < 0 || last < 0 || last < first) return;
  for (int n = first; n <= last; ++n) {
    if (mode != 0)
      setSeenFlag(n);
    else
      clearSeenFlag(n);
  }
  writeSystemData();
}

}  // namespace velt::script
