// The message window's operations while it is not built: the story goes on without text.
#include "text/text.h"

namespace velt::text {

void createWorkLists() {}
void prepareGlyphWork() {}
void loadWindowParts() {}
void prepareFontCache() {}
void buildSystemFont() {}
void shutdown() {}
void reset() {}
void applyMessageGeometry() {}

std::string substituteNames(const std::string& text) { return text; }
void showMessage(const std::string&, int) {}
void showSpeaker(const std::string&, int) {}
void clearShownSpeaker() {}
void clearText() {}
int charsSinceWait() { return 0; }
void resetCharCount() {}
void openWindow(int) {}
void closeWindow(int) {}
void rebuildWindow(int) {}
void setWindowPicture(const std::string&) {}
bool windowAnimating() { return false; }

void clearMessageWindow() {}
void showWholeText() {}
void finishTyping() {}
void showMessageWindow(int) {}
void refreshQuickButtons() {}
bool quickButtonPress(int) { return false; }
void releasePanicPicture() {}
void drawMessageWindow(int, int) {}

}  // namespace velt::text
