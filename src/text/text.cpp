// The text subsystem's operations for the interpreter, the spine and the composer.
#include "text/text.h"

#include <algorithm>

#include "core/screen.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/variables.h"
#include "graphics/graphics.h"
#include "kit/font.h"
#include "kit/kit.h"
#include "text/text_local.h"

namespace velt::text {

using core::play;
using core::S;

namespace {

// The panic picture takes the whole frame while it is up; a click closes it (the spine).
class PanicScreen : public core::Screen {
 public:
  void draw(int originX, int originY) override { drawPanicPicture(originX, originY); }
};
PanicScreen panicScreen;

}  // namespace

void createWorkLists() {
  backlog = Backlog{};
  message.pageLines.clear();
}

void prepareGlyphWork() { fontCache.work.assign(65536, 0); }

void loadWindowParts() {
  recomputeTextSpeed();
  loadWindowPictures();
}

void prepareFontCache() { prepareFontCache(core::process.paths.workDir); }

void rebuildFontCache() {
  buildFontCache();
  prepareHiragana(2);
}

void shutdown() {
  resetText();
  kit::closeAllFonts();
  systemFont.font = -1;  // closed with the rest; the next cell opens it again
}

void reset() {
  resetText();
  core::setSystemScreen(core::kScreenPanic, &panicScreen);
}

void applyMessageGeometry() { applyGeometryValues(window.geometryMode < 0 ? 0 : window.geometryMode); }

std::string substituteNames(const std::string& text) { return replacePlayerNames(text); }

void showMessage(const std::string& text, int colour) {
  recomputeTextSpeed();
  textLine(text, colour);
}

void showSpeaker(const std::string& name, int colour) { setSpeaker(name, colour); }

// A name left over from the previous page goes; the name of the page being shown stays.
void clearShownSpeaker() {
  if (message.nameState == 1) return;
  message.nameState = 0;
}

void clearText() { clearPage(); }

int charsSinceWait() { return message.autoAccumulator; }
void resetCharCount() { message.autoAccumulator = 0; }

void openWindow(int ms) { fadeWindowIn(ms); }
void closeWindow(int ms) { fadeWindowOut(ms); }

void rebuildWindow(int mode) {
  // CHG_TW names a new frame picture each time: a custom geometry is always rebuilt.
  if (mode == 2) window.geometryMode = -1;
  setGeometry(mode);
}

void setWindowPicture(const std::string& name) { window.customFrame = name; }

bool windowAnimating() { return fadeRunning(); }

void clearMessageWindow() { clearPage(); }

void showWholeText() {
  for (int i = 0; i < message.glyphCount; ++i) message.glyphs[static_cast<size_t>(i)].countdown = 0;
  message.cumulativeDelay = 0;
}

void showMessageWindow(int fadeMs) { fadeWindowIn(fadeMs); }

void refreshQuickButtons() { hoverUpdate(); }

bool quickButtonPress(int buttons) { return (buttons & 1) != 0 && quickButtonClick(); }

void setQuickButtonStyle(int style, int hoverX, int hoverY) {
  window.buttonStyle = style;
  window.hoverDX = hoverX;
  window.hoverDY = hoverY;
}

void quickAction(int button) {
  runQuickAction(button);
  hoverUpdate();
}

void releasePanicPicture() {
  kit::deleteSurface(window.panic);
  window.panic = -1;
}

void drawMessageWindow(int originX, int originY) { drawWindow(originX, originY); }

int windowFrameHeight() { return window.frameHeight; }

void setTextIndent(int indent) { message.faceIndent = indent; }

void snapshotWindow(int image) {
  if (S(14) == 0) return;
  graphics::composePicture(image, S(184), S(185), window.frame);
  if (message.nameState == 0) return;
  const int nx = core::configShort(604), ny = core::configShort(606);
  if (core::configByte(591) != 0) {
    graphics::composePicture(image, S(184) + nx, S(185) + ny, message.nameImage);
  } else {
    graphics::composePicture(image, S(184) + S(194), S(185) + S(195), window.nameBox);
    graphics::composePicture(image, S(184) + S(194) + nx, S(185) + S(195) + ny, message.nameImage);
  }
}

void drawPanicPicture(int originX, int originY) {
  kit::setBlendMode(kit::kBlendAlpha, 255);
  kit::drawGraph(originX, originY, window.panic, false);
}

PageState pageState() {
  PageState p;
  p.lines = message.shownLines;
  // A page ends without its trailing empty window lines.
  while (!p.lines.empty() && p.lines.back().empty()) p.lines.pop_back();
  p.glyphs = message.glyphCount;
  p.clickWait = clickMarkShowing() ? 1 : 0;
  p.windowShown = S(14) != 0 ? 1 : 0;
  return p;
}

}  // namespace velt::text
