// The interpreter: one compiled record per step, its own state and the texts it keeps.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "script/slot.h"

namespace velt::script {

constexpr int kMaxChoiceItems = 20;
constexpr int kChoiceLevels = 10;  // choice data per block depth 0..9
constexpr int kWatchEntries = 32;

// The choice data of one block depth.
struct ChoiceLevel {
  int endPos = 0;        // the block's close record
  int offered = 0;       // offered items (menu entries)
  std::array<std::string, kMaxChoiceItems> texts;
  std::array<int, kMaxChoiceItems> bodies{};  // record after each offered item record
  std::array<uint8_t, kMaxChoiceItems> enabled{};  // per item of the table, in table order
  int cancelTarget = 0;  // body of the CANCEL item, 0 for none
};

// Interpreter state beside the slots and the call stack. subSlotActive is S852.
// Wiped by resetInterpreter (new engine life, game-state reset).
struct Interpreter {
  int ifState = 0;  // 0 run; 1 skip the next record or block; 2 a block was just skipped
  std::array<ChoiceLevel, kChoiceLevels> choices;
  std::string message;        // current message text (CP932)
  std::string speaker;        // current speaker name
  std::string voice;          // current voice name
  std::string replayVoice;    // voice kept for a replay
  std::string bgVoice;        // current background-voice name
  std::string saveThumbnail;  // current save-thumbnail name
  std::string subScriptName;  // script in slot 1 while a CALL2 runs
  int lastSpriteLine = 0;
  int bringMode = 1;
  int debugFlag = 0;
  int watchOn = 0;
  std::array<int, kWatchEntries> watch{};  // variable code + 1, 0 unused
  // Records run in the current frame and the frame they were counted for (headless cap).
  int stepsThisFrame = 0;
  int stepFrame = -1;
};
extern Interpreter interp;
void resetInterpreter();

// One record of `slot` (slot 1 instead while a CALL2 runs): 1 ends this frame's run,
// 0 goes on.
int stepScript(int slot);

// Movie volume from the settings G90 (movie) and G93 (master): 0 when silent, else
// 120 v + 6280 in hundredths of a decibel.
int movieVolume();

// The movie commands' file: the name upper-cased without one leading "!"; a name that does
// not hold ".MPG" is a movie resource, extracted to a playable file ("" when missing).
std::string moviePath(const std::string& name);
// A movie opened as a picture (background movies, transitions) at the movie volume; -1
// for an empty name or a failure.
int openMovieAsPicture(const std::string& name);

// Stops the running script after a report: the play state becomes 0, the screen stays.
void stopScript(const std::string& reason);

// A record being run: where it lies and a bounded reader over its operands.
struct Record {
  int slot = 0;
  int start = 0;  // position of the record header
  int next = 0;   // position after the record
  int line = 0;
  int opcode = 0;
  const ScriptSlot* s = nullptr;
  size_t pos = 0;  // reading position inside the code area
  size_t end = 0;  // end of the record's payload
  bool ok = true;  // false once a read went past the record or the string table

  int u8();
  int i16();
  int u16();
  int32_t i32();
  // A string operand: -1 (any negative) gives ""; an index past the table fails the read.
  std::string str(int index);
  std::string readStr() { return str(i16()); }
  // Evaluates the expression code at the reading position.
  int eval(int mode);
};

// How a record's work ended.
enum StepEnd { kEndOrdinary, kEndYield, kEndZero, kEndStopped };

}  // namespace velt::script
