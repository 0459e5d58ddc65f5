// What the message window asks of sound and of the screens above it, in one place.
#include "sound/sound.h"
#include "text/text_local.h"

namespace velt::text {

QuickHooks quickHooks;

namespace {
template <typename F, typename... A>
void call(const F& f, A... a) {
  if (f) f(a...);
}
}  // namespace

// System sounds (hover 4, button 9) come with the sound channels' system sound.
void playSystemSound(int) {}
void stopVoice() { sound::stopVoice(); }
void replayVoice() { sound::replayVoice(); }
void pauseSound() {}
void resumeSound() { sound::resumePanicSound(); }
void openBacklogScreen() { call(quickHooks.openBacklog); }
void openSaveLoadScreen(bool save) { call(quickHooks.openSaveScreen, save); }
void openConfigScreen() { call(quickHooks.openConfig); }
void quickSave() { call(quickHooks.quickSave); }
void quickLoad() { call(quickHooks.quickLoad); }
// The confirmations: back to the title (kind 3), or the end of a recollection (kind 8).
void showTitleConfirm(bool recollection) { call(quickHooks.showConfirm, recollection ? 8 : 3); }
void openExtraScreen() { call(quickHooks.openExtraScreen); }

}  // namespace velt::text
