// The interpreter's handlers of the message, speaker, page-wait and window commands.
#include <string>

#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/readmarks.h"
#include "text/text.h"

namespace velt::text {

using namespace velt::core;
using script::kEndOrdinary;
using script::kEndYield;
using script::Record;
using script::StepEnd;

namespace {

// Reads the text by the u16 index and stops before any effect when the record is short. The read
// mark on the record's slot gives the colour, and while skipping the step is granted at once.
StepEnd opMessage(Record& r, int&) {
  std::string message = r.str(r.u16());
  if (!r.ok) return kEndOrdinary;
  message = substituteNames(message);
  script::interp.message = message;
  S(kRecordPos) = r.start;
  const int colour = script::checkReadMark(r.slot);
  if (script::skipping()) play.stepGrant = 1;
  // Sampled before showMessage, so only a sleep that this text set, and that is nonzero, makes the
  // step yield. An unchanged or cleared sleep lets the interpreter go on.
  const int sleepBefore = play.sleepMs;
  showMessage(message, colour);
  // A [W n] in the text pauses the story here, before the next line is laid out.
  return play.sleepMs != sleepBefore && play.sleepMs != 0 ? kEndYield : kEndOrdinary;
}

// In a text wait mode the auto countdown scales with the characters shown since the last wait; the
// count is then zeroed, so the next page counts from nothing. waitMode 1 marks a page wait.
StepEnd opPageWait(Record&, int&) {
  if (settings.textWaitMode != 0) script::setAutoCountdown(charsSinceWait());
  resetCharCount();
  play.waitMode = 1;
  return kEndYield;
}

// Unlike the page wait, the auto countdown is a fixed 20 whatever the text's length, and waitMode
// is 2.
StepEnd opClickWait(Record&, int&) {  // the click-wait mark and CLICK
  play.waitMode = 2;
  script::setAutoCountdown(20);
  resetCharCount();
  return kEndYield;
}

StepEnd opSpeakerStored(Record& r, int&) {
  const int n = r.u8();
  const auto& names = settings.names;
  // A number past the stored names gives an empty speaker, which is still shown and stored.
  std::string name = n >= 0 && static_cast<size_t>(n) < names.size() ? names[static_cast<size_t>(n)] : "";
  const int colour = script::checkReadMark(r.slot);
  showSpeaker(name, colour);
  script::interp.speaker = name;
  return kEndOrdinary;
}

// Unlike the stored form, a failed read stops before the speaker is shown or stored.
StepEnd opSpeaker(Record& r, int&) {
  std::string name = substituteNames(r.readStr());
  if (!r.ok) return kEndOrdinary;
  const int colour = script::checkReadMark(r.slot);
  showSpeaker(name, colour);
  script::interp.speaker = name;
  return kEndOrdinary;
}

StepEnd opWinOpen(Record& r, int&) {
  openWindow(r.i16());
  return kEndYield;
}

StepEnd opWinClose(Record& r, int&) {
  closeWindow(r.i16());
  return kEndYield;
}

StepEnd opWindowShown(Record& r, int&) {
  S(kWindowShown) = r.u8();
  return kEndOrdinary;
}

StepEnd opCls(Record&, int&) {
  clearText();
  return kEndYield;
}

StepEnd opChangeWindow(Record& r, int&) {  // CHG_TW: picture and geometry
  std::string name = r.readStr();
  // The ten values go in order to S184..S189, S194, S195, S182 and S183. All are read before any
  // is written, so a short record changes nothing. rebuildWindow(2) keeps them and resets only the
  // cell and line height.
  static const int kTargets[10] = {184, 185, 186, 187, 188, 189, 194, 195, 182, 183};
  int values[10];
  for (int& v : values) v = r.i16();
  if (!r.ok) return kEndOrdinary;
  setWindowPicture(name);
  for (int i = 0; i < 10; ++i) S(kTargets[i]) = values[i];
  rebuildWindow(2);
  return kEndOrdinary;
}

StepEnd opWindowMode(Record& r, int&) {
  rebuildWindow(r.u8());
  return kEndOrdinary;
}

}  // namespace

void registerCommands() {
  script::setCommandHandler(script::kOpMessage, opMessage);
  script::setCommandHandler(script::kOpPageWait, opPageWait);
  script::setCommandHandler(script::kOpClickWait, opClickWait);
  // Opcode 83 shares the click-wait handler; windowAnimating is added as a step hold alongside the
  // handlers.
  script::setCommandHandler(83, opClickWait);
  script::setCommandHandler(script::kOpSpeakerStored, opSpeakerStored);
  script::setCommandHandler(script::kOpSpeaker, opSpeaker);
  script::setCommandHandler(36, opWinOpen);
  script::setCommandHandler(37, opWinClose);
  script::setCommandHandler(69, opWindowShown);
  script::setCommandHandler(84, opCls);
  script::setCommandHandler(91, opChangeWindow);
  script::setCommandHandler(92, opWindowMode);
  script::addStepHold(windowAnimating);
}

}  // namespace velt::text
