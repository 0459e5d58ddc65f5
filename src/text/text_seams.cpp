// What the message window asks of sound and the system screens, in one place.
#include "sound/sound.h"
#include "system/system.h"
#include "text/text_local.h"

namespace velt::text {

// System sounds (hover 4, button 9) come with the sound channels' system sound.
void playSystemSound(int) {}
void stopVoice() { sound::stopVoice(); }
void replayVoice() { sound::replayVoice(); }
void pauseSound() {}
void resumeSound() { sound::resumePanicSound(); }
void openBacklogScreen() { system::openBacklog(); }
void openSaveLoadScreen(bool save) { system::openSaveScreen(save); }
void openConfigScreen() { system::openConfigScreen(); }
void quickSave() { system::quickSave(); }
void quickLoad() { system::quickLoad(); }
// The confirmations: back to the title (kind 3), or the end of a recollection (kind 8).
void showTitleConfirm(bool recollection) { system::showConfirm(recollection ? 8 : 3); }
void openExtraScreen() {}

}  // namespace velt::text
