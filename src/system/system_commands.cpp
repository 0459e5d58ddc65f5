// The interpreter's handlers of the save, name-entry, config, title, chapter and web commands.
#include <string>

#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "graphics/graphics.h"
#include "script/interpreter.h"
#include "script/slot.h"
#include "system/system.h"

namespace velt::system {

using namespace velt::core;
using script::kEndOrdinary;
using script::kEndYield;
using script::Record;
using script::StepEnd;

namespace {

// Reads the chapter title string; when the read fails, the handler returns at once and leaves the
// title and the image cache unchanged.
StepEnd opChapterTitle(Record& r, int&) {
  std::string title = r.readStr();
  if (!r.ok) return kEndOrdinary;
  setChapterTitle(title);
  // A chapter may change the colour filters: pictures are loaded again through them.
  const graphics::ImageCache& cache = graphics::imageCache;
  // The cache records the tone and negative filters it was built under, so it is flushed only when
  // either script value now differs; a chapter that keeps both filters keeps its cached pictures.
  if (S(kFilterTone) != cache.filterTone || S(kFilterNegative) != cache.filterNegative) graphics::flushImageCache();
  return kEndOrdinary;
}

StepEnd opSaveMode(Record& r, int&) {
  S(kSaveMode) = r.u8();
  refreshSaveButtons();
  return kEndOrdinary;
}

// Stores the resume position in the running slot's pc before anything else, so the loaded state or
// the load screen starts from a recorded place; the handler then always yields.
StepEnd opLoad(Record& r, int& work) {
  const int n = r.u8();
  script::slots.slot[static_cast<size_t>(r.slot)].pc = work;
  // A slot number of 0 opens the load screen; any other number loads that slot directly.
  if (n != 0)
    loadSlot(n);
  else
    openLoadScreen();
  return kEndYield;
}

StepEnd opNameEntry(Record& r, int&) {
  std::string name = r.readStr();
  const int n = r.u8();
  // The name-entry screen opens only on a good read, but the handler yields either way.
  if (r.ok) openNameEntry(name, n);
  return kEndYield;
}

StepEnd opConfig(Record&, int&) {
  openConfigScreen();
  return kEndYield;
}

StepEnd opWeb(Record& r, int&) {
  std::string address = r.readStr();
  if (!r.ok) return kEndYield;
  // Full screen (mode 1) is left before the address is opened; an empty address only leaves full
  // screen.
  if (process.screenMode == 1) leaveFullScreen();
  if (!address.empty()) openWeb(address);
  return kEndYield;
}

StepEnd opSpecial(Record& r, int&) {
  openTitleScreen(r.u8());
  return kEndYield;
}

StepEnd opSaveThumbnail(Record& r, int&) {
  std::string name = r.readStr();
  if (!r.ok) return kEndOrdinary;
  // The name is kept on the interpreter as well as passed on to setSaveThumbnail.
  script::interp.saveThumbnail = name;
  setSaveThumbnail(name);
  return kEndOrdinary;
}

}  // namespace

// Handlers that only change state return kEndOrdinary; those that load, open a screen or open an
// address return kEndYield, so the script stops for that step.
void registerCommands() {
  script::setCommandHandler(44, opChapterTitle);
  script::setCommandHandler(45, opSaveMode);
  script::setCommandHandler(51, opLoad);
  script::setCommandHandler(53, opNameEntry);
  script::setCommandHandler(54, opConfig);
  script::setCommandHandler(70, opWeb);
  script::setCommandHandler(74, opSpecial);
  script::setCommandHandler(96, opSaveThumbnail);
}

}  // namespace velt::system
