// What the message window asks of sound, the system screens and the spine, in one place.
#include "script/pending_ops.h"
#include "text/text_local.h"

namespace velt::text {

void playSystemSound(int) {}
void stopVoice() { sound::stopVoice(); }
void replayVoice() {}
void pauseSound() {}
void resumeSound() {}
void openBacklogScreen() {}
void openSaveLoadScreen(bool save) {
  if (!save) system::openLoadScreen();
}
void openConfigScreen() { system::openConfigScreen(); }
void quickSave() {}
void quickLoad() {}
void showTitleConfirm(bool) {}
void openExtraScreen() {}

}  // namespace velt::text
