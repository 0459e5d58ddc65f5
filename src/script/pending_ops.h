// Operations the interpreter calls in subsystems that are not built yet; each does nothing
// (or the least the story needs to go on) until its subsystem takes it over.
#pragma once

#include <string>

namespace velt::text {
// Name substitution of message and speaker texts; the text unchanged for now.
std::string substituteNames(const std::string& text);
void showMessage(const std::string& text, int colour);
void showSpeaker(const std::string& name, int colour);
void clearShownSpeaker();
void clearText();                 // CLS
int charsSinceWait();             // characters shown since the last wait
void resetCharCount();
void openWindow(int n);           // WIN_OPEN
void closeWindow(int n);          // WIN_CLOSE
void rebuildWindow(int mode);     // CHG_TW, TW_MODE
void setWindowPicture(const std::string& name);
bool windowAnimating();           // the window is opening or closing
}  // namespace velt::text

namespace velt::sound {
void playVoice(const std::string& name);
void playEffect(const std::string& name);
void playLoopedEffect(const std::string& name, int n);
void stopLoopedEffects(int n);
void fadeOutEffectChannel();
void playMusic(int track);
void fadeOutMusic(int time);
void playMulti(const std::string& name);
void loopedFadeOut(int time, int n);
void loopedFadeIn(const std::string& name, int time, int n);
void loopedCrossFade(const std::string& name, int time);
void playBackgroundVoice(const std::string& name);
void stopVoice();
void stopEffectChannel();
bool voicePlaying();
bool effectPlaying();
}  // namespace velt::sound

namespace velt::system {
void setChapterTitle(const std::string& title);  // name table entry 9
void setSaveThumbnail(const std::string& name);
void refreshSaveButtons();
void clearJustLoaded();
void loadSlot(int n);
void openLoadScreen();
void openNameEntry(const std::string& defaultName, int n);
void openConfigScreen();
void openTitleScreen(int n);                     // SPECIAL
void writeSystemData();
void newGameReset();                             // GAMEINIT beyond the variable banks
void openExitPanel();
void leaveFullScreen();
void openWeb(const std::string& address);
}  // namespace velt::system

namespace velt::viewer {
void openViewer(int n);
void leaveReplay();
void registerSeen(const std::string& name);
}  // namespace velt::viewer

namespace velt::marks {
bool holdsScript();  // DEVOTE
void showMark(const std::string& name, int n);
}  // namespace velt::marks

namespace velt::roll {
void passText(const std::string& text);
void passPicture(const std::string& name);
void advance();
void start(int a, int b, int c);
void end();
}  // namespace velt::roll

namespace velt::choices {
// Open the choice menu / click map over the offered items of the current choice depth.
// Until the screens exist they only switch gameMode (2 and 3); a headless "choose N" then
// picks an item (engine::calls::chooseItem).
void openChoiceMenu();
void openClickMap(const std::string& name);
void openSelectionTree(const std::string& name);
}  // namespace velt::choices

namespace velt::movie {
// Plays a movie over the whole window until it ends (ANIM_TYPE 1).
void playOverWindow(const std::string& name);
}  // namespace velt::movie
