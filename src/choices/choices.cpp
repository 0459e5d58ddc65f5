// Choice menus, click maps and the selection tree while they are not built, and their
// commands.
#include "choices/choices.h"

#include <string>
#include <vector>

#include "core/state.h"
#include "script/control_flow.h"
#include "script/interpreter.h"

namespace velt::choices {

using namespace velt::core;
using script::kEndOrdinary;
using script::kEndYield;
using script::Record;
using script::StepEnd;

void reset() {}
void openChoiceMenu() { play.gameMode = kModeChoice; }
void openClickMap(const std::string&) { play.gameMode = kModeClickMap; }
void openSelectionTree(const std::string&) {}
void endMenu(int) {}
void choicePress(int) {}
void clickMapPress(int) {}
void selTreeClick(int) {}
void mouseMove() {}

bool chooseItem(int n) { return n == 0 ? script::chooseCancel() : script::chooseOffered(n); }

namespace {

StepEnd opSelTree(Record& r, int&) {
  std::string name = r.readStr();
  if (r.ok) openSelectionTree(name);
  return kEndYield;
}

}  // namespace

void registerCommands() { script::setCommandHandler(110, opSelTree); }

}  // namespace velt::choices
