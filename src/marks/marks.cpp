// Manga marks and the credits roll while they are not built, and their commands.
#include "marks/marks.h"

#include <string>

#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "sound/sound.h"

namespace velt::marks {

using namespace velt::core;
using script::kEndOrdinary;
using script::kEndYield;
using script::Record;
using script::StepEnd;

// Each operation of the marks and the roll is empty here, and holdsScript answers false whatever
// state the engine is in.
void reset() {}
bool holdsScript() { return false; }
void showMark(const std::string&, int) {}
void update() {}
void draw(int) {}

namespace {
void rollPassText(const std::string&) {}
void rollPassPicture(const std::string&) {}
void rollAdvance() {}
}  // namespace

void rollStart(int, int, int) {}
void rollEnd() {}
bool rollRunsScript() { return false; }
void rollUpdate() {}
void rollClick(int) {}

namespace {

// The name is read before the count, and showMark is reached only when every read of the record
// succeeded.
StepEnd opMark(Record& r, int&) {
  std::string name = r.readStr();
  const int n = r.u8();
  if (r.ok) showMark(name, n);
  return kEndOrdinary;
}

// Operands are one byte for on or off, two 16-bit values and one byte; a failed read returns
// before the voice is stopped, so a damaged record changes nothing.
StepEnd opRollMode(Record& r, int&) {
  const int on = r.u8();
  const int a = r.i16(), b = r.i16(), c = r.u8();
  if (!r.ok) return kEndOrdinary;
  sound::stopVoice();
  if (on != 0)
    rollStart(a, b, c);
  else
    rollEnd();
  return kEndOrdinary;
}

// In the roll mode the story's lines, pictures and waits feed the roll.
StepEnd opRollMessage(Record& r, int&) {
  std::string text = r.str(r.u16());
  if (!r.ok) return kEndOrdinary;
  rollPassText(text);
  return kEndYield;
}

StepEnd opRollEmptyLine(Record&, int&) {
  rollPassText("");
  return kEndOrdinary;
}

// The first byte is read and dropped; only the name that follows reaches the roll.
StepEnd opRollPicture(Record& r, int&) {
  r.u8();
  std::string name = r.readStr();
  if (!r.ok) return kEndOrdinary;
  rollPassPicture(name);
  return kEndYield;
}

// The sleep is set when neither skipping nor fast pictures is on, or when kEffectsInSkip is set;
// rollAdvance runs either way.
StepEnd opRollWait(Record& r, int&) {
  const int ms = r.i16();
  if ((!script::skipping() && G(kFastPictures) == 0) || S(kEffectsInSkip) != 0) play.sleepMs = ms;
  rollAdvance();
  return kEndYield;
}

}  // namespace

// Commands 109 and 76 are bound directly, while the message, empty line, 16, 17 and 38 handlers
// are bound for kModeRoll only.
void registerCommands() {
  script::setCommandHandler(109, opMark);
  script::setCommandHandler(76, opRollMode);
  script::setModeCommandHandler(kModeRoll, script::kOpMessage, opRollMessage);
  script::setModeCommandHandler(kModeRoll, script::kOpEmptyLine, opRollEmptyLine);
  script::setModeCommandHandler(kModeRoll, 16, opRollPicture);
  script::setModeCommandHandler(kModeRoll, 17, opRollPicture);
  script::setModeCommandHandler(kModeRoll, 38, opRollWait);
  script::addStepHold(holdsScript);
}

}  // namespace velt::marks
