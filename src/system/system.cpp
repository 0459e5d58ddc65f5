// The system subsystem's operations: start-up and shutdown of the save data and texts, the
// commands' owners, the confirmation box and the quick actions. Screens still to be built
// (save/load, config, backlog, title unit) do nothing yet.
#include "system/system.h"

#include "core/report.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "core/settings.h"
#include "system/confirm.h"
#include "system/layout_file.h"
#include "system/save_slots.h"
#include "system/system_menu.h"

namespace velt::system {

using namespace velt::core;

void reset() {
  saves = SaveState{};
  saveHooks = SaveHooks{};
  setDefaultTexts();
  confirmBox = ConfirmBox{};
  releaseConfirmParts();
  resetSystemLayout();
  resetSystemMenu();
}

void loadGlobalSave() {
  loadSlotFile(0);
  refreshSlotList();
}

void writeGlobalSave() {
  if (!saveSlot(0)) reportError(kReportResource, saves.lastProblem);
}

void loadSystemTexts() {
  setDefaultTexts();
  // Both files are optional: a game without them keeps the built-in texts and layout.
  if (script::openScript("_SYS_MES", 1, true) == 0) {
    std::string text;
    const auto& strings = script::slots.slot[1].strings;
    for (size_t i = 1; i < strings.size(); ++i) text += strings[i] + "\n";
    applySystemMessages(text);
  }
}

void loadLayoutFile() {
  resetSystemLayout();
  std::string text;
  if (script::openScript("_SYSTEM", 1, true) == 0) {
    const auto& strings = script::slots.slot[1].strings;
    for (size_t i = 1; i < strings.size(); ++i) text += strings[i] + "\n";
  }
  applyLayoutText(text, configByte(613));
}
void fillSettingsFromDefaults() {}

void setChapterTitle(const std::string& title) { saves.names[5] = title; }
void setSaveThumbnail(const std::string&) {}
// SAVECTRL changed the save permission: the window menu follows at once, unless a screen or
// a box holds it greyed (they give it back when they close).
void refreshSaveButtons() {
  if (play.sysScreen == 0 && play.confirmActive == 0) enableMenuItems(0);
}

void enableMenuItems(int kind) {
  bool f = kind != 3, g = kind != 2 && kind != 3, h = kind <= 0 || kind > 3;
  switch (S(kSaveMode)) {
    case 1: h = false; break;
    case 2: h = g = false; break;
    case 3: f = g = h = false; break;
    default: break;
  }
  if (play.sysScreen != 0) f = g = h = false;
  kit::menuEnable(kit::toCp932(u8"セーブ"), h);
  kit::menuEnable(kit::toCp932(u8"ロード"), g);
  for (const char8_t* item : {u8"設定", u8"終了", u8"タイトルへ戻る"}) kit::menuEnable(kit::toCp932(item), f);
}
void loadSlot(int n) { loadSlotFile(n); }
// Until the save/load screen exists, the load screen loads the newest quick save.
void openLoadScreen() { quickLoad(); }
void openConfigScreen() {}
void openTitleScreen(int) {}
void writeSystemData() { writeGlobalSave(); }
void newGameReset() { anySaveExists(); }
void openExitPanel() {}
void leaveFullScreen() {}
void openWeb(const std::string&) {}

void confirmPress(int buttons) { confirmClick(buttons); }
void confirmMove() { confirmPointer(input.mouseX, input.mouseY); }

void showConfirm(int action) {
  switch (action) {
    case kConfirmExit:
      showConfirmText(systemText(kTextExit), action, [] { process.quitRequested = 1; });
      break;
    case kConfirmTitle:
      showConfirmText(systemText(kTextTitle), action, [] { request(kRequestBackToTitle); });
      break;
    case kConfirmEndReplay:
      showConfirmText(systemText(kTextKaiso), action, [] { request(kRequestLeaveReplay); });
      break;
    default: break;
  }
}

void saveFromScreen(int n) {
  if (n < 1 || n > kMaxSlot || S(kPlayContext) != 1 || S(kSaveMode) > 0 || play.confirmActive) return;
  const int page = (n - 1) / slotsPerPage() + 1;
  if (page == quickSavePage() || page == autoSavePage()) {
    showConfirmText(systemText(kTextCantSave), kConfirmNotice);
    return;
  }
  auto save = [n] {
    if (!saveSlot(n)) noticeNotSaved(saves.lastProblem);
    refreshSlotList();
  };
  if (kit::fileExists(slotPath(n)))
    showConfirmText(systemText(kTextOverSave), kConfirmOverwrite, [save] {
      closeConfirm();
      save();
    });
  else
    save();
}

void loadFromScreen(int n) {
  if (n < 1 || n > kMaxSlot || play.confirmActive || !kit::fileExists(slotPath(n))) return;
  showConfirmText(systemText(kTextLoad), kConfirmLoad, [n] {
    closeConfirm();
    loadSlotFile(n);
  });
}

void drawOverlays() {
  drawSystemMenu(graphics::composer.screenOriginX, graphics::composer.screenOriginY);
  if (play.confirmActive) confirmFrame();
}

void autoSave() { autoSaveNow(); }

ConfirmView confirmView() {
  ConfirmView v;
  const ConfirmBox& b = confirmBox;
  v.kind = play.confirmActive;
  if (v.kind == 0) return v;
  v.text = b.text;
  v.yesX = b.yesX + b.buttonW / 2;
  v.yesY = b.yesY + b.buttonH / 2;
  v.noX = b.noX + b.buttonW / 2;
  v.noY = b.noY + b.buttonH / 2;
  return v;
}

std::vector<std::pair<int, std::string>> slotList() {
  std::vector<std::pair<int, std::string>> out;
  for (int n = 1; n <= kMaxSlot; ++n)
    if (saves.slotExists[static_cast<size_t>(n)]) out.emplace_back(n, saves.slotLabels[static_cast<size_t>(n)]);
  return out;
}

void openScrollBack() {}
void openBacklog() {}
// Until the save/load screen exists, the window menu's save and load use the quick slots.
void openSaveScreen(bool save) {
  if (save)
    quickSave();
  else
    quickLoad();
}

void quickSave() {
  if (S(kSaveMode) > 0) return;
  if (quickSaveNow())
    showConfirmText(systemText(kTextSaved), kConfirmTimed);
  else if (S(kPlayContext) == 1)
    noticeNotSaved(saves.lastProblem);
}

void quickLoad() { quickLoadNow(); }
// The saves the engine makes by itself (the selection tree's slot): only during a game, and
// without a word outside one (a replay, the title).
void saveToSlot(int n) {
  if (S(kPlayContext) != 1) return;
  if (!saveSlot(n)) noticeNotSaved(saves.lastProblem);
}
void toggleAuto() {}
void hideWindow() {}
void titleUpdate() {}
void titleWheel(int) {}

}  // namespace velt::system
