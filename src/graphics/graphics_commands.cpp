// The interpreter's handlers of the layer, transition and effect commands.
#include <string>
#include <vector>

#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "script/commands.h"
#include "script/interpreter.h"

namespace velt::graphics {

using namespace velt::core;
using script::kEndOrdinary;
using script::kEndYield;
using script::Record;
using script::StepEnd;

namespace {

// The layer commands that place a picture without waiting let the step mode go on.
StepEnd granted() {
  // The grant flag is set before returning, so the handlers that end with granted() let the step
  // mode continue after the picture is placed.
  play.stepGrant = 1;
  return kEndOrdinary;
}

// Every operand is read before any check, so a short record leaves the screen unchanged. Opcode 16
// draws with cmdBg and opcode 17 with cmdBgKeep. A nonzero speed ends with kEndYield.
StepEnd opBg(Record& r, int&) {  // BG, BGKEEP
  int speed = r.u8();
  std::string name = r.readStr();
  if (!r.ok) return kEndOrdinary;
  if (hooks.clearShownSpeaker) hooks.clearShownSpeaker();
  // With fast pictures on and effects in skip off, any animated speed becomes 4 while speed 0
  // stays 0. For example, speed 12 becomes 4.
  if (G(kFastPictures) != 0 && speed != 0 && S(kEffectsInSkip) == 0) speed = 4;
  if (r.opcode == 16)
    cmdBg(name, speed);
  else
    cmdBgKeep(name, speed);
  // The speed tested here is the value after the fast-picture rewrite.
  return speed != 0 ? kEndYield : kEndOrdinary;
}

StepEnd opSpr(Record& r, int&) {
  // The line is stored before the record is read, so it is kept even when reading fails.
  script::interp.lastSpriteLine = r.line;
  const int speed = r.u8();
  const int n = r.u8();
  std::vector<std::string> names;
  for (int i = 0; i < n && r.ok; ++i) {
    const int index = r.i16();
    std::string name = r.str(index);
    // A "-" name keeps whatever slot i already shows. For example, "-" as the first name reuses
    // sprites[0].name. Positions at or beyond kSpriteSlots get an empty name instead.
    if (name == "-") name = i < kSpriteSlots ? layers.sprites[static_cast<size_t>(i)].name : std::string();
    names.push_back(name);
  }
  if (!r.ok) return kEndOrdinary;
  if (hooks.clearShownSpeaker) hooks.clearShownSpeaker();
  cmdSpr(names, speed);
  return kEndOrdinary;
}

StepEnd opClrs(Record& r, int&) {
  cmdClrs(r.u8());
  return kEndOrdinary;
}

StepEnd opShake(Record& r, int&) {
  const int n = r.u8();
  const int amplitude = r.i16();
  const int period = r.i16();
  if (r.ok) cmdShake(n, amplitude, period);
  return kEndOrdinary;
}

StepEnd opBring(Record& r, int&) {
  // The bring mode is stored before the operands are checked, so it changes even when the record
  // turns out short.
  script::interp.bringMode = r.u8();
  const int n = r.u8();
  std::vector<int> values;
  for (int i = 0; i < n && r.ok; ++i) values.push_back(r.u8());
  if (!r.ok) return kEndOrdinary;
  // A count of zero leaves kLayoutCount as it was, and cmdBring still gets an empty list.
  if (n > 0) S(kLayoutCount) = n;
  cmdBring(values);
  return kEndOrdinary;
}

StepEnd opMask(Record& r, int&) {
  std::string name = r.readStr();
  if (r.ok) cmdMask(name);
  // The handler yields even when the name could not be read.
  return kEndYield;
}

StepEnd opOvr(Record& r, int&) {
  const int speed = r.u8();
  std::string name = r.readStr();
  if (r.ok) cmdOvr(name, speed);
  return kEndOrdinary;
}

StepEnd opObjSet(Record& r, int&) {
  const int slot = r.u8();
  std::string name = kit::upperCp932(r.readStr());
  const int x = r.i16();
  const int y = r.i16();
  // This trailing byte is read only to move past it; its value is not used.
  r.u8();
  if (!r.ok) return kEndOrdinary;
  cmdObjSet(slot, name, x, y);
  return granted();
}

StepEnd opObjDel(Record& r, int&) {
  cmdObjDel(r.u8());
  return granted();
}

StepEnd opObjectMove(Record& r, int&) {
  const int kind = r.u8();
  const int slot = r.u8();
  const int a = r.i16(), b = r.i16(), c = r.i16();
  // A fourth 16-bit operand is read and dropped.
  r.i16();
  if (r.ok) cmdObjectMove(kind, slot, a, b, c);
  return kEndOrdinary;
}

StepEnd opMakeMask(Record& r, int&) {
  cmdMakeMask(r.u8());
  return kEndOrdinary;
}

StepEnd opFace(Record& r, int&) {
  const int speed = r.u8();
  std::string name = r.readStr();
  if (!r.ok) return kEndOrdinary;
  cmdFace(name, speed);
  // Only an immediate face change (speed 0) lets the step mode continue.
  if (speed == 0) play.stepGrant = 1;
  return kEndOrdinary;
}

// OBJ n, x, y, ...: every operand is read as an operand, so a plain number is that number
// and a variable gives its value.
StepEnd opObj(Record& r, int&) {
  // Each operand code is 16 bits. The first code gives the object slot and the rest give its
  // values.
  const int n = r.u8();
  std::vector<int> codes;
  for (int i = 0; i < n && r.ok; ++i) codes.push_back(r.u16());
  if (!r.ok || codes.empty()) return kEndOrdinary;
  const int o = readOperand(codes[0]);
  std::vector<int> values;
  for (size_t i = 1; i < codes.size(); ++i) {
    values.push_back(readOperand(codes[i]));
    // Values are mirrored into system variables in blocks of 6 per slot, starting at 200 + 6·o +
    // 1. For example, o = 2 writes S(213), S(214) and so on. An out-of-range slot is still passed
    // to cmdObj but is not mirrored.
    if (o >= 0 && o < kObjectSlots) S(200 + 6 * o + static_cast<int>(i)) = values.back();
  }
  cmdObj(o, values);
  return kEndOrdinary;
}

StepEnd opScroll(Record& r, int&) {
  std::string name = r.readStr();
  const int direction = r.u8();
  const int speed = r.u8();
  if (r.ok) cmdScroll(name, direction, speed);
  return kEndOrdinary;
}

StepEnd opGraEntry(Record& r, int&) {
  std::string name = r.readStr();
  if (r.ok) cmdGraEntry(name);
  return kEndOrdinary;
}

StepEnd opTransition(Record& r, int&) {
  startTransition(r.u8());
  return kEndYield;
}

StepEnd opSpriteMove(Record& r, int&) {  // IN_SPR, OUT_SPR, MOV_SPR
  const int slot = r.u8();
  const int a = r.i16(), b = r.i16(), c = r.i16();
  // The opcode offset picks the move kind: 80 gives 0, 81 gives 1 and 82 gives 2.
  if (r.ok) cmdSpriteMove(r.opcode - 80, slot, a, b, c);
  return kEndYield;
}

StepEnd opPosSpr(Record& r, int&) {
  const int slot = r.u8();
  const int x = r.i16(), y = r.i16();
  // A third 16-bit operand is read and dropped.
  r.i16();
  if (r.ok) cmdPosSpr(slot, x, y);
  return granted();
}

StepEnd opMfade(Record& r, int&) {
  const int ms = r.i16();
  std::string name = r.readStr();
  // While skipping, the fade is not started and the step does not yield.
  if (script::skipping() || !r.ok) return kEndOrdinary;
  cmdMfade(ms, name);
  return kEndYield;
}

StepEnd opChar(Record& r, int&) {
  const int slot = r.u8();
  std::string name = r.readStr();
  const int x = r.i16(), y = r.i16();
  if (r.ok) cmdChar(slot, name, x, y);
  return granted();
}

StepEnd opDelChar(Record& r, int&) {
  cmdDelChar(r.u8());
  return granted();
}

StepEnd opTransSpr(Record& r, int&) {
  const int slot = r.u8();
  const int opacity = r.u8();
  if (r.ok) cmdTransSpr(slot, opacity);
  return granted();
}

StepEnd opZoomSpr(Record& r, int&) {
  const int slot = r.u8();
  const int percent = r.i16();
  // A second 16-bit operand is read and dropped.
  r.i16();
  if (r.ok) cmdZoomSpr(slot, percent);
  return granted();
}

StepEnd opBgZoom(Record& r, int&) {
  const int a = r.i16(), b = r.i16(), c = r.i16(), d = r.i16();
  if (!r.ok) return kEndOrdinary;
  cmdBgZoom(a, b, c, d);
  // Only a zero second operand lets the step mode continue.
  if (b == 0) play.stepGrant = 1;
  return kEndOrdinary;
}

StepEnd opBgAnim(Record& r, int&) {
  std::string name = r.readStr();
  const int speed = r.u8();
  const int loop = r.u8();
  if (!r.ok) return kEndOrdinary;
  // The layer keeps the once-only mark as a leading "!" of the name.
  cmdBgAnim(loop == 0 && !name.empty() ? "!" + name : name, speed);
  return kEndOrdinary;
}

// The story waits while a window-wide movie plays or an effect holds it (by the S12 policy).
bool movieHolds() { return composer.movieState != 0; }

}  // namespace

// Opcodes 16–17 share one handler, and so do 80–82. Both step holds are added here, so the story
// waits while either reports true.
void registerCommands() {
  script::setCommandHandler(16, opBg);
  script::setCommandHandler(17, opBg);
  script::setCommandHandler(18, opSpr);
  script::setCommandHandler(19, opClrs);
  script::setCommandHandler(35, opShake);
  script::setCommandHandler(43, opBring);
  script::setCommandHandler(46, opMask);
  script::setCommandHandler(56, opOvr);
  script::setCommandHandler(59, opObjSet);
  script::setCommandHandler(60, opObjDel);
  script::setCommandHandler(61, opObjectMove);
  script::setCommandHandler(68, opMakeMask);
  script::setCommandHandler(71, opFace);
  script::setCommandHandler(73, opObj);
  script::setCommandHandler(75, opScroll);
  script::setCommandHandler(77, opGraEntry);
  script::setCommandHandler(79, opTransition);
  script::setCommandHandler(80, opSpriteMove);
  script::setCommandHandler(81, opSpriteMove);
  script::setCommandHandler(82, opSpriteMove);
  script::setCommandHandler(85, opPosSpr);
  script::setCommandHandler(86, opMfade);
  script::setCommandHandler(87, opChar);
  script::setCommandHandler(88, opDelChar);
  script::setCommandHandler(93, opTransSpr);
  script::setCommandHandler(94, opZoomSpr);
  script::setCommandHandler(99, opBgZoom);
  script::setCommandHandler(105, opBgAnim);
  script::addStepHold(movieHolds);
  script::addStepHold(scriptWaitsForEffect);
}

void clearLayers() {
  cmdClrs(0);
  // Every object slot is deleted, not only the occupied ones.
  for (int i = 0; i < kObjectSlots; ++i) cmdObjDel(i);
  cmdFace("", 0);
}

void pictureRefresh() {
  // The stored filter values are not updated here, so the next loadImageByName still sees the
  // change and also empties the small caches.
  if (S(kFilterTone) != imageCache.filterTone || S(kFilterNegative) != imageCache.filterNegative) flushImageCache();
  restoreLayers(true);
}

}  // namespace velt::graphics
