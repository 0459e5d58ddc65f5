// The system screens' and save data's operations while they are not built.
#include "system/system.h"

namespace velt::system {

void reset() {}
void loadGlobalSave() {}
void writeGlobalSave() {}
void loadSystemTexts() {}
void loadLayoutFile() {}
void fillSettingsFromDefaults() {}

void setChapterTitle(const std::string&) {}
void setSaveThumbnail(const std::string&) {}
void refreshSaveButtons() {}
void loadSlot(int) {}
void openLoadScreen() {}
void openNameEntry(const std::string&, int) {}
void openConfigScreen() {}
void openTitleScreen(int) {}
void writeSystemData() {}
void newGameReset() {}
void openExitPanel() {}
void leaveFullScreen() {}
void openWeb(const std::string&) {}

bool systemPanelEnabled() { return false; }
bool systemPanelPress(int) { return false; }
void confirmPress(int) {}
void confirmMove() {}
void showConfirm(int) {}

void openScrollBack() {}
void openBacklog() {}
void openSaveScreen(bool) {}
void quickSave() {}
void autoSave() {}
void saveToSlot(int) {}
void quickLoad() {}
void toggleAuto() {}
void hideWindow() {}
void titleUpdate() {}
void titleWheel(int) {}

}  // namespace velt::system
