// The interpreter's step: refusal rules, reading one record, and the work of each opcode.
#include "script/interpreter.h"

#include <algorithm>
#include <vector>

#include "engine/report.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "script/commands.h"
#include "script/control_flow.h"
#include "script/expression.h"
#include "script/pending_ops.h"
#include "script/readmarks.h"
#include "script/variables.h"

namespace velt::script {

Interpreter interp;

void resetInterpreter() { interp = Interpreter{}; }

void stopScript(const std::string& reason) {
  reportError(kReportRuntime, reason);
  engine::play.gameMode = engine::kModeNone;
}

int movieVolume() {
  const int v = static_cast<int>(static_cast<int64_t>(G(90)) * G(93) / 2048);
  return v == 0 ? 0 : 120 * v + 6280;
}

std::string moviePath(const std::string& name) {
  std::string upper = kit::upperCp932(name);
  if (!upper.empty() && upper[0] == '!') upper.erase(0, 1);
  if (upper.empty()) return {};
  if (upper.find(".MPG") != std::string::npos) {
    // A file name is taken from the game folder and never leaves it.
    if (upper[0] == '/' || upper[0] == '\\' || upper.find("..") != std::string::npos) {
      reportError(kReportResource, upper + ": a movie file outside the game folder");
      return {};
    }
    return upper;
  }
  return resources::extractMovie(upper);
}

int openMovieAsPicture(const std::string& name) {
  const std::string path = moviePath(name);
  if (path.empty()) return -1;
  const int handle = kit::openMovie(path);
  if (handle >= 0) kit::setMovieVolume(handle, movieVolume());
  return handle;
}

// ---- reading operands ----

int Record::u8() {
  if (!ok || pos + 1 > end) {
    ok = false;
    return 0;
  }
  return s->code[pos++];
}

int Record::u16() {
  if (!ok || pos + 2 > end) {
    ok = false;
    return 0;
  }
  const int v = s->code[pos] | (s->code[pos + 1] << 8);
  pos += 2;
  return v;
}

int Record::i16() { return static_cast<int16_t>(static_cast<uint16_t>(u16())); }

int32_t Record::i32() {
  if (!ok || pos + 4 > end) {
    ok = false;
    return 0;
  }
  const uint32_t v = uint32_t(s->code[pos]) | (uint32_t(s->code[pos + 1]) << 8) |
                     (uint32_t(s->code[pos + 2]) << 16) | (uint32_t(s->code[pos + 3]) << 24);
  pos += 4;
  return static_cast<int32_t>(v);
}

std::string Record::str(int index) {
  if (!ok || index < 0) return {};
  if (static_cast<size_t>(index) >= s->strings.size()) {
    ok = false;
    return {};
  }
  return s->strings[static_cast<size_t>(index)];
}

int Record::eval(int mode) {
  if (!ok) return 0;
  if (pos >= end) {
    ok = false;
    return 0;
  }
  // The evaluator stays inside the record: it is given the record's end as the code's end.
  size_t p = pos;
  const int v = evaluateExpression(s->code.data(), end, p, mode);
  pos = p;
  return v;
}

namespace {

using engine::play;

bool skipping() { return play.skipOn != 0; }
bool rollMode() { return play.gameMode == engine::kModeRoll; }

// Auto mode's countdown for a wait after c characters.
void setAutoCountdown(int c) {
  if (play.autoUnit != 0) play.autoCountdown = (c / 15 + 5) * (play.autoUnit + 1);
}

std::string describe(const Record& r, const char* what) {
  return r.s->name + ": " + what + " (record at " + std::to_string(r.start) + ", line " +
         std::to_string(r.line + 1) + ")";
}

StepEnd runRecord(Record& r, int& work) {
  using namespace graphics;
  switch (r.opcode) {
    case kOpMessage: {
      std::string text = r.str(r.u16());
      if (!r.ok) return kEndOrdinary;
      if (rollMode()) {
        roll::passText(text);
        return kEndYield;
      }
      text = text::substituteNames(text);
      interp.message = text;
      S(802) = r.start;
      const int colour = checkReadMark(r.slot);
      if (skipping()) play.stepGrant = 1;
      text::showMessage(text, colour);
      return kEndOrdinary;
    }
    case kOpComment:
      play.stepGrant = 1;
      return kEndOrdinary;
    case kOpEmptyLine:
      if (rollMode()) roll::passText("");
      return kEndOrdinary;
    case kOpPageWait:
      if (engine::settings.textWaitMode != 0) setAutoCountdown(text::charsSinceWait());
      text::resetCharCount();
      play.waitMode = 1;
      return kEndYield;
    case kOpClickWait:
    case 83:  // CLICK
      play.waitMode = 2;
      setAutoCountdown(20);
      text::resetCharCount();
      return kEndYield;
    case kOpAssign:
      r.eval(kEvalStatement);
      return kEndOrdinary;
    case kOpLabel:
      r.u8();
      return kEndOrdinary;
    case kOpSpeakerStored: {
      const int n = r.u8();
      const auto& names = engine::settings.names;
      std::string name = n >= 0 && static_cast<size_t>(n) < names.size() ? names[static_cast<size_t>(n)] : "";
      const int colour = checkReadMark(r.slot);
      text::showSpeaker(name, colour);
      interp.speaker = name;
      return kEndOrdinary;
    }
    case kOpSpeaker: {
      std::string name = text::substituteNames(r.readStr());
      if (!r.ok) return kEndOrdinary;
      const int colour = checkReadMark(r.slot);
      text::showSpeaker(name, colour);
      interp.speaker = name;
      return kEndOrdinary;
    }
    case kOpUnknownCommand:
      r.u16();
      return kEndOrdinary;
    case 16:
    case 17: {
      int speed = r.u8();
      std::string name = r.readStr();
      if (!r.ok) return kEndOrdinary;
      if (rollMode()) {
        roll::passPicture(name);
        return kEndYield;
      }
      text::clearShownSpeaker();
      if (G(62) != 0 && speed != 0 && S(3) == 0) speed = 4;
      if (r.opcode == 16)
        cmdBg(name, speed);
      else
        cmdBgKeep(name, speed);
      return speed != 0 ? kEndYield : kEndOrdinary;
    }
    case 18: {
      interp.lastSpriteLine = r.line;
      const int speed = r.u8();
      const int n = r.u8();
      std::vector<std::string> names;
      for (int i = 0; i < n && r.ok; ++i) {
        const int index = r.i16();
        std::string name = r.str(index);
        if (name == "-") name = i < kSpriteSlots ? layers.sprites[i].name : std::string();
        names.push_back(name);
      }
      if (!r.ok) return kEndOrdinary;
      text::clearShownSpeaker();
      cmdSpr(names, speed);
      return kEndOrdinary;
    }
    case 19:
      cmdClrs(r.u8());
      return kEndOrdinary;
    case 20: {
      std::string name = r.readStr();
      if (!r.ok) return kEndOrdinary;
      if (!skipping()) sound::playVoice(name);
      interp.voice = name;
      if (S(1) != 0) interp.replayVoice = name;
      return kEndOrdinary;
    }
    case 21: {
      std::string name = r.readStr();
      if (r.ok) sound::playEffect(name);
      return kEndOrdinary;
    }
    case 22: {
      std::string name = r.readStr();
      const int n = r.u8();
      if (name == "0") name.clear();
      if (r.ok) sound::playLoopedEffect(name, n);
      return kEndOrdinary;
    }
    case 23:
      sound::stopLoopedEffects(r.u8());
      sound::fadeOutEffectChannel();
      return kEndOrdinary;
    case 25: {
      const int n = r.i16();
      if (!r.ok) return kEndOrdinary;
      if (n < 0)
        sound::fadeOutMusic(-n);
      else
        sound::playMusic(n);
      return kEndOrdinary;
    }
    case 35: {
      const int n = r.u8();
      const int amplitude = r.i16();
      const int period = r.i16();
      if (r.ok) cmdShake(n, amplitude, period);
      return kEndOrdinary;
    }
    case 36:
      text::openWindow(r.i16());
      return kEndYield;
    case 37:
      text::closeWindow(r.i16());
      return kEndYield;
    case 38: {
      const int ms = r.i16();
      if ((!skipping() && G(62) == 0) || S(3) != 0) play.sleepMs = ms;
      if (rollMode()) roll::advance();
      return kEndYield;
    }
    case 39: {
      const int which = r.u8();
      if (skipping()) return kEndOrdinary;
      if (which == 1) {
        if (sound::voicePlaying()) play.waitMode = 3;
      } else if (which == 2) {
        if (sound::effectPlaying()) play.waitMode = 4;
      } else if (sound::voicePlaying() || sound::effectPlaying()) {
        play.waitMode = 5;
      }
      return kEndYield;
    }
    case 43: {
      interp.bringMode = r.u8();
      const int n = r.u8();
      std::vector<int> values;
      for (int i = 0; i < n && r.ok; ++i) values.push_back(r.u8());
      if (!r.ok) return kEndOrdinary;
      if (n > 0) S(52) = n;
      cmdBring(values);
      return kEndOrdinary;
    }
    case 44: {
      std::string title = r.readStr();
      if (!r.ok) return kEndOrdinary;
      system::setChapterTitle(title);
      if (S(15) != imageCache.filterTone || S(26) != imageCache.filterNegative) flushImageCache();
      return kEndOrdinary;
    }
    case 45:
      S(0) = r.u8();
      system::refreshSaveButtons();
      return kEndOrdinary;
    case 46: {
      std::string name = r.readStr();
      if (r.ok) cmdMask(name);
      return kEndYield;
    }
    case 47:
      return kEndYield;
    case 48:
      interp.debugFlag = r.u8();
      return kEndOrdinary;
    case 51: {
      const int n = r.u8();
      slots.slot[static_cast<size_t>(r.slot)].pc = work;
      if (n != 0)
        system::loadSlot(n);
      else
        system::openLoadScreen();
      return kEndYield;
    }
    case 53: {
      std::string name = r.readStr();
      const int n = r.u8();
      if (r.ok) system::openNameEntry(name, n);
      return kEndYield;
    }
    case 54:
      system::openConfigScreen();
      return kEndYield;
    case 55: {
      const int n = r.u8();
      slots.slot[static_cast<size_t>(r.slot)].pc = work;
      viewer::openViewer(n);
      return kEndYield;
    }
    case 56: {
      const int speed = r.u8();
      std::string name = r.readStr();
      if (r.ok) cmdOvr(name, speed);
      return kEndOrdinary;
    }
    case 57: {
      const int n = r.u8();
      if (n == 255) {
        interp.watchOn = 1;
      } else if (n == 254) {
        interp.watchOn = 0;
      } else {
        const int code = r.u16();
        if (r.ok && n < kWatchEntries) interp.watch[static_cast<size_t>(n)] = code + 1;
      }
      return kEndOrdinary;
    }
    case 59: {
      const int slot = r.u8();
      std::string name = kit::upperCp932(r.readStr());
      const int x = r.i16();
      const int y = r.i16();
      r.u8();
      if (!r.ok) return kEndOrdinary;
      cmdObjSet(slot, name, x, y);
      play.stepGrant = 1;
      return kEndOrdinary;
    }
    case 60:
      cmdObjDel(r.u8());
      play.stepGrant = 1;
      return kEndOrdinary;
    case 61: {
      const int kind = r.u8();
      const int slot = r.u8();
      const int a = r.i16(), b = r.i16(), c = r.i16();
      r.i16();
      if (r.ok) cmdObjectMove(kind, slot, a, b, c);
      return kEndOrdinary;
    }
    case 65: {
      std::string name = r.readStr();
      if (!r.ok) return kEndOrdinary;
      sound::stopVoice();
      sound::stopEffectChannel();
      if (engine::settings.animType == 0)
        startMovieSequence(name);
      else if (engine::settings.animType == 1)
        movie::playOverWindow(name);
      play.stepStop = 1;
      return kEndYield;
    }
    case 66:
      return kEndYield;
    case 68:
      cmdMakeMask(r.u8());
      return kEndOrdinary;
    case 69:
      S(14) = r.u8();
      return kEndOrdinary;
    case 70: {
      std::string address = r.readStr();
      if (!r.ok) return kEndYield;
      if (engine::process.screenMode == 1) system::leaveFullScreen();
      if (!address.empty()) system::openWeb(address);
      return kEndYield;
    }
    case 71: {
      const int speed = r.u8();
      std::string name = r.readStr();
      if (!r.ok) return kEndOrdinary;
      cmdFace(name, speed);
      if (speed == 0) play.stepGrant = 1;
      return kEndOrdinary;
    }
    case 72:
      play.stepGrant = 0;
      return kEndYield;
    case 73: {
      const int n = r.u8();
      std::vector<int> codes;
      for (int i = 0; i < n && r.ok; ++i) codes.push_back(r.u16());
      if (!r.ok || codes.empty()) return kEndOrdinary;
      const int o = readVar(codes[0]);
      std::vector<int> values;
      for (size_t i = 1; i < codes.size(); ++i) {
        values.push_back(readVar(codes[i]));
        if (o >= 0 && o < kObjectSlots) S(200 + 6 * o + static_cast<int>(i)) = values.back();
      }
      cmdObj(o, values);
      return kEndOrdinary;
    }
    case 74:
      system::openTitleScreen(r.u8());
      return kEndYield;
    case 75: {
      std::string name = r.readStr();
      const int direction = r.u8();
      const int speed = r.u8();
      if (r.ok) cmdScroll(name, direction, speed);
      return kEndOrdinary;
    }
    case 76: {
      const int on = r.u8();
      const int a = r.i16(), b = r.i16(), c = r.u8();
      if (!r.ok) return kEndOrdinary;
      sound::stopVoice();
      if (on != 0)
        roll::start(a, b, c);
      else
        roll::end();
      return kEndOrdinary;
    }
    case 77: {
      std::string name = r.readStr();
      if (r.ok) cmdGraEntry(name);
      return kEndOrdinary;
    }
    case 78:
      return kEndYield;
    case 79:
      startTransition(r.u8());
      return kEndYield;
    case 80:
    case 81:
    case 82: {
      const int slot = r.u8();
      const int a = r.i16(), b = r.i16(), c = r.i16();
      if (r.ok) cmdSpriteMove(r.opcode - 80, slot, a, b, c);
      return kEndYield;
    }
    case 84:
      text::clearText();
      return kEndYield;
    case 85: {
      const int slot = r.u8();
      const int x = r.i16(), y = r.i16();
      r.i16();
      if (r.ok) cmdPosSpr(slot, x, y);
      play.stepGrant = 1;
      return kEndOrdinary;
    }
    case 86: {
      const int ms = r.i16();
      std::string name = r.readStr();
      if (skipping() || !r.ok) return kEndOrdinary;
      cmdMfade(ms, name);
      return kEndYield;
    }
    case 87: {
      const int slot = r.u8();
      std::string name = r.readStr();
      const int x = r.i16(), y = r.i16();
      if (r.ok) cmdChar(slot, name, x, y);
      play.stepGrant = 1;
      return kEndOrdinary;
    }
    case 88:
      cmdDelChar(r.u8());
      play.stepGrant = 1;
      return kEndOrdinary;
    case 90: {
      std::string name = r.readStr();
      if (r.ok) sound::playMulti(name);
      return kEndOrdinary;
    }
    case 91: {
      std::string name = r.readStr();
      static const int kTargets[10] = {184, 185, 186, 187, 188, 189, 194, 195, 182, 183};
      int values[10];
      for (int& v : values) v = r.i16();
      if (!r.ok) return kEndOrdinary;
      text::setWindowPicture(name);
      for (int i = 0; i < 10; ++i) S(kTargets[i]) = values[i];
      text::rebuildWindow(2);
      return kEndOrdinary;
    }
    case 92:
      text::rebuildWindow(r.u8());
      return kEndOrdinary;
    case 93: {
      const int slot = r.u8();
      const int opacity = r.u8();
      if (r.ok) cmdTransSpr(slot, opacity);
      play.stepGrant = 1;
      return kEndOrdinary;
    }
    case 94: {
      const int slot = r.u8();
      const int percent = r.i16();
      r.i16();
      if (r.ok) cmdZoomSpr(slot, percent);
      play.stepGrant = 1;
      return kEndOrdinary;
    }
    case 96: {
      std::string name = r.readStr();
      if (!r.ok) return kEndOrdinary;
      interp.saveThumbnail = name;
      system::setSaveThumbnail(name);
      return kEndOrdinary;
    }
    case 97: {
      const int time = r.i16();
      const int n = r.u8();
      if (r.ok) sound::loopedFadeOut(time, n);
      return kEndOrdinary;
    }
    case 99: {
      const int a = r.i16(), b = r.i16(), c = r.i16(), d = r.i16();
      if (!r.ok) return kEndOrdinary;
      cmdBgZoom(a, b, c, d);
      if (b == 0) play.stepGrant = 1;
      return kEndOrdinary;
    }
    case 100: {
      std::string name = r.readStr();
      const int time = r.i16();
      const int n = r.u8();
      if (r.ok) sound::loopedFadeIn(name, time, n);
      return kEndOrdinary;
    }
    case 101: {
      std::string name = r.readStr();
      const int time = r.i16();
      if (r.ok) sound::loopedCrossFade(name, time);
      return kEndOrdinary;
    }
    case 102: {
      const int mode = r.u8();
      const int first = r.i32(), last = r.i32();
      if (r.ok) readFlag(mode, first, last);
      return kEndOrdinary;
    }
    case 103: {
      const int mode = r.u8();
      std::string first = r.readStr(), last = r.readStr();
      if (r.ok) seenFlag(mode, first, last);
      return kEndOrdinary;
    }
    case 104: {
      const int mode = r.u8();
      if (mode == 3) {
        engine::applyLayoutPresets();
        return kEndOrdinary;
      }
      const int n = r.u8();
      std::vector<int> values;
      for (int i = 0; i < n && r.ok; ++i) values.push_back(r.i16());
      if (!r.ok) return kEndOrdinary;
      const int t = n * (n - 1) / 2;
      for (int i = 0; i < n; ++i) {
        if (values[static_cast<size_t>(i)] == 32767) continue;
        const int number = mode == 0 ? 70 + t + i : mode == 1 ? 55 + t + i : 170 + i;
        writeVar(kCodeS + number, values[static_cast<size_t>(i)]);
      }
      return kEndOrdinary;
    }
    case 105: {
      std::string name = r.readStr();
      const int speed = r.u8();
      const int loop = r.u8();
      if (!r.ok) return kEndOrdinary;
      // The layer keeps the once-only mark as a leading "!" of the name.
      cmdBgAnim(loop == 0 && !name.empty() ? "!" + name : name, speed);
      return kEndOrdinary;
    }
    case 106: {
      std::string name = r.readStr();
      if (!r.ok) return kEndOrdinary;
      if (kit::upperCp932(name) == "OFF") name.clear();
      interp.bgVoice = name;
      sound::playBackgroundVoice(name);
      return kEndOrdinary;
    }
    case 107:
      if (S(1) == 2) {
        viewer::leaveReplay();
        return kEndYield;
      }
      return kEndOrdinary;
    case 109: {
      std::string name = r.readStr();
      const int n = r.u8();
      if (r.ok) marks::showMark(name, n);
      return kEndOrdinary;
    }
    case 110: {
      std::string name = r.readStr();
      if (r.ok) choices::openSelectionTree(name);
      return kEndYield;
    }
    default:
      if (isFlowOpcode(r.opcode)) return runFlowRecord(r, work);
      // Records without work of their own (no-ops, XFADE, DICT, unknown opcodes).
      return kEndOrdinary;
  }
}

}  // namespace

int stepScript(int slotNo) {
  if (S(852) != 0) slotNo = 1;
  if (slotNo < 0 || slotNo >= kSlotCount) return 1;

  // Refusals: the script does not move while something else holds the story.
  if (marks::holdsScript()) return 1;
  if (play.waitMode != 0 && play.gameMode != engine::kModeRoll) return 1;
  if (graphics::composer.movieState != 0) return 1;
  if (graphics::scriptWaitsForEffect()) return 1;
  if (text::windowAnimating()) return 1;

  ScriptSlot& s = slots.slot[static_cast<size_t>(slotNo)];
  const size_t size = std::min(s.code.size(), static_cast<size_t>(std::max(s.codeSize, 0)));
  Record r;
  r.slot = slotNo;
  r.s = &s;
  r.start = s.pc;
  if (s.pc < 0 || static_cast<size_t>(s.pc) + 3 > size) {
    stopScript(describe(r, "the script runs past the end of its code"));
    return 1;
  }
  const size_t pc = static_cast<size_t>(s.pc);
  r.line = s.code[pc] | (s.code[pc + 1] << 8);
  const size_t length = s.code[pc + 2];
  s.currentLine = r.line;
  S(802) = s.pc;
  if (pc + 3 + length > size) {
    stopScript(describe(r, "a record reaches past the end of the code"));
    return 1;
  }
  r.next = static_cast<int>(pc + 3 + length);
  r.opcode = length > 0 ? static_cast<int>(s.code[pc + 3]) : static_cast<int>(kOpNop);
  r.pos = pc + 4;
  r.end = pc + 3 + length;

  if (interp.ifState == 1 && r.opcode != kOpBlockOpen) {
    interp.ifState = 0;
    s.pc = r.next;
    return 0;
  }

  int work = r.next;
  const StepEnd end = runRecord(r, work);
  if (!r.ok) {
    stopScript(describe(r, "a broken record (operands past the record or the string table)"));
    return 1;
  }
  switch (end) {
    case kEndOrdinary:
      system::clearJustLoaded();
      slots.slot[static_cast<size_t>(slotNo)].pc = work;
      return S(10) != 0 ? 1 : 0;
    case kEndYield:
      slots.slot[static_cast<size_t>(slotNo)].pc = work;
      return 1;
    case kEndZero:
      return 0;
    case kEndStopped:
      return 1;
  }
  return 1;
}

}  // namespace velt::script
