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
  std::string clickMapName;   // the click map a CLICKMAP block opens
  // Records run in the current frame and the frame they were counted for (headless cap).
  int stepsThisFrame = 0;
  int stepFrame = -1;
};
extern Interpreter interp;
void resetInterpreter();
// The texts the interpreter keeps, walked for the dump and saving (see core/serialize.h).
template <class V>
void walkTexts(V& v, Interpreter& in) {
  v("message", in.message);
  v("speaker", in.speaker);
  v("voice", in.voice);
}

// The texts the interpreter keeps for the window, the backlog and saving start afresh.
void emptyStateStrings();

// One record of `slot` (slot 1 instead while a CALL2 runs): 1 ends this frame's run,
// 0 goes on.
int stepScript(int slot);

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

// The work of one opcode. `work` is the position the running slot goes on from (the record
// after this one unless the handler moves it).
using CommandHandler = StepEnd (*)(Record& r, int& work);

// Every subsystem registers the commands it owns at the start of an engine life; an opcode
// nobody registered is a record without work of its own. A mode handler takes the opcode
// instead while gameMode is `mode` (the roll mode takes the story's text and pictures).
void setCommandHandler(int opcode, CommandHandler handler);
void setModeCommandHandler(int mode, int opcode, CommandHandler handler);
void clearCommandHandlers();
// The interpreter's own commands: control flow, assignments, labels, waits, read flags.
void registerCommands();

// A subsystem that holds the story (a window opening, a running effect, a movie, a mark
// that takes the script) registers a check; the script does not move while one answers
// true. Checks are kept until clearStepHolds().
void addStepHold(bool (*holds)());
void clearStepHolds();

// Whether skip mode is on, and auto mode's countdown for a wait after c characters.
bool skipping();
void setAutoCountdown(int c);
// "NAME: what (record at POS, line N)" for reports about a record.
std::string describe(const Record& r, const char* what);

}  // namespace velt::script
