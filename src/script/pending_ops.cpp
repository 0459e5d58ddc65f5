// Placeholder operations of the subsystems the interpreter calls before they exist.
#include "script/pending_ops.h"

#include "engine/state.h"

namespace velt::text {
// Gives the text unchanged, so messages and speaker names show exactly as written in the script.
std::string substituteNames(const std::string& text) { return text; }
void showMessage(const std::string&, int) {}
void showSpeaker(const std::string&, int) {}
void clearShownSpeaker() {}
void clearText() {}
// Always 0 until the text subsystem counts characters.
int charsSinceWait() { return 0; }
void resetCharCount() {}
void openWindow(int) {}
void closeWindow(int) {}
void rebuildWindow(int) {}
void setWindowPicture(const std::string&) {}
// Always false: no window is ever reported as opening or closing.
bool windowAnimating() { return false; }
}  // namespace velt::text

namespace velt::sound {
void playVoice(const std::string&) {}
void playEffect(const std::string&) {}
void playLoopedEffect(const std::string&, int) {}
void stopLoopedEffects(int) {}
void fadeOutEffectChannel() {}
void playMusic(int) {}
void fadeOutMusic(int) {}
void playMulti(const std::string&) {}
void loopedFadeOut(int, int) {}
void loopedFadeIn(const std::string&, int, int) {}
void loopedCrossFade(const std::string&, int) {}
void playBackgroundVoice(const std::string&) {}
void stopVoice() {}
void stopEffectChannel() {}
// These two always report that nothing is playing.
bool voicePlaying() { return false; }
bool effectPlaying() { return false; }
}  // namespace velt::sound

namespace velt::system {
void setChapterTitle(const std::string&) {}
void setSaveThumbnail(const std::string&) {}
void refreshSaveButtons() {}
void clearJustLoaded() {}
// Loads nothing; gameMode and the slots are left as they are.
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
}  // namespace velt::system

namespace velt::viewer {
void openViewer(int) {}
void leaveReplay() {}
void registerSeen(const std::string&) {}
}  // namespace velt::viewer

namespace velt::marks {
// Always false, so marks never hold the script.
bool holdsScript() { return false; }
void showMark(const std::string&, int) {}
}  // namespace velt::marks

namespace velt::roll {
void passText(const std::string&) {}
void passPicture(const std::string&) {}
void advance() {}
void start(int, int, int) {}
void end() {}
}  // namespace velt::roll

namespace velt::choices {
// The menu screens take over the frame; the script waits until an item is picked.
void openChoiceMenu() { engine::play.gameMode = engine::kModeChoice; }
// The map name is dropped; only gameMode changes, and chooseOffered later picks an item.
void openClickMap(const std::string&) { engine::play.gameMode = engine::kModeClickMap; }
// Unlike the two functions above, this leaves gameMode unchanged.
void openSelectionTree(const std::string&) {}
}  // namespace velt::choices

namespace velt::movie {
// Returns at once; no movie time passes.
void playOverWindow(const std::string&) {}
}  // namespace velt::movie
