// Saving and loading the game: the global file, the slots, quick and automatic saves, and the
// file management of the save screen.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "system/save_data.h"

namespace velt::system {

// What the save operations keep in memory. Wiped by reset() (a new engine life).
struct SaveState {
  std::array<uint8_t, kThirdFlagBytes> thirdFlags{};  // kept and merged, read by nobody
  std::array<uint8_t, 4> globalKept{};                 // first bytes of the global file
  std::array<int, kMaxSlot + 1> slotExists{};          // index 1..200
  std::array<std::string, kMaxSlot + 1> slotLabels;
  std::array<std::string, 6> names;  // name table entries 4..9 (9 is the chapter title)
  int shownPage = 0;                 // the page the save screen shows (LATEST_SAVE_PAGE)
  std::string lastProblem;           // why the last save or load failed (tests, reports)
  // A checked slot waiting for the spine to rebuild the scene from it.
  bool loadPending = false;
  SlotHeader pendingHeader;
  std::unique_ptr<SlotVars> pendingVars;
};
extern SaveState saves;

// Where the slots of other subsystems' state come in. Each is optional; an unset one leaves
// its fields as they are (empty texts when saving, nothing restored when loading).
struct SaveHooks {
  // Texts the text, sound and marks subsystems own: the window text, the last voice, the
  // loop effect, the mask, the window variant, the marks, the backlog (fill-in points).
  std::function<void(SlotHeader&)> collect;
  // Their part of a load, after the scene and the script are back.
  std::function<void(const SlotHeader&)> restore;
  // A screen-sized picture of the scene for the thumbnail (pixel image, owned by the caller
  // of composeSnapshot); unset: graphics::composeSnapshot.
  std::function<int()> snapshot;
};
extern SaveHooks saveHooks;

// Slot numbering.
int slotsPerPage();
int pageCount();
int autoSavePage();
int quickSavePage();
int thumbWidth();
int thumbHeight();
std::string slotPath(int n);  // n = 0: the global file

// n = 0: the global file only; 1..200: the global file and slot n. -> true when every file was
// written (the old files stay whole otherwise).
bool saveSlot(int n);
bool writeGlobalFlags();
// n = 0: the global file (start-up). n = 1..200: checks the slot whole and, when sound, asks
// the spine to rebuild the scene from it (finishLoad). -> false when refused or missing.
bool loadSlotFile(int n);
// The spine calls this after the play-state reset that follows loadSlotFile.
void finishLoad();
bool quickSaveNow();
bool autoSaveNow();
bool quickLoadNow();
bool copySlot(int from, int to);
bool moveSlot(int from, int to);
bool deleteSlot(int n);
void anySaveExists();
void refreshSlotList();

// The label of a new slot: date, time and chapter title.
std::string slotLabelNow();

// Notices to the player (a confirmation box of kind 6 or 10).
void noticeNotSaved(const std::string& why);
void noticeLoadRefused(const std::string& why);

}  // namespace velt::system
