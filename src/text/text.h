// The message window and its text: pages, typing, speaker names, window parts, quick buttons,
// the glyph caches and the system text font.
//
// The records behind them (the page, the glyph caches, the window) are internal to the
// subsystem; what other subsystems read of them is declared here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velt::text {

// Start-up steps.
void createWorkLists();   // glyph lists and backlog lists
void prepareGlyphWork();
void loadWindowParts();
void prepareFontCache();  // "_FONTSET.VLT" read or rebuilt, glyph tables
void buildSystemFont();
void shutdown();
// A fresh engine life: every text record back to its start-up state.
void reset();
// The game-state reset: window geometry S184..S195 applied again after the variable reset.
void applyMessageGeometry();

// Message and speaker texts from the script.
std::string substituteNames(const std::string& text);  // player names into a text
void showMessage(const std::string& text, int colour);
void showSpeaker(const std::string& name, int colour);
void clearShownSpeaker();
void clearText();           // CLS
int charsSinceWait();       // characters shown since the last wait
void resetCharCount();
void openWindow(int ms);    // WIN_OPEN
void closeWindow(int ms);   // WIN_CLOSE
void rebuildWindow(int mode);  // CHG_TW, TW_MODE
void setWindowPicture(const std::string& name);
bool windowAnimating();     // the window is opening or closing

// The frame and the click waits.
void clearMessageWindow();  // the page is done: record it and empty the window
void showWholeText();       // typing done at once
void finishTyping();
void showMessageWindow(int fadeMs);  // back from the hidden window
void refreshQuickButtons();
bool quickButtonPress(int buttons);  // -> consumed
// The quick buttons' style from the layout file: 1 draws the SYS_QB_ON marks over hovered
// buttons (and loads no hover pictures); (hoverX, hoverY) moves hovered buttons or the mark.
void setQuickButtonStyle(int style, int hoverX, int hoverY);
// The screens the quick buttons open belong to subsystems above this one; the spine wires
// their operations here. An unset one does nothing.
struct QuickHooks {
  std::function<void()> openBacklog;
  std::function<void(bool save)> openSaveScreen;
  std::function<void()> openConfig;
  std::function<void()> quickSave;
  std::function<void()> quickLoad;
  std::function<void(int kind)> showConfirm;  // 3 back to the title, 8 end the recollection
  std::function<void()> openExtraScreen;      // the title unit's extra screen
};
extern QuickHooks quickHooks;  // wiped with the engine life (reset)

// The action of quick button n (1..16) as its key runs it: 2 hides the window, 4 toggles auto.
void quickAction(int button);
void releasePanicPicture();
// Draws the window, its text and the quick buttons at the screen origin (composer step).
void drawMessageWindow(int originX, int originY);

// Registers the interpreter's handlers of the text commands.
void registerCommands();

// Composer hooks: the frame picture's height (the face offset) and the face's text indent.
int windowFrameHeight();
void setTextIndent(int indent);
// The window frame and the speaker's name box into a scene snapshot (save thumbnails).
void snapshotWindow(int image);
// The panic picture (sysScreen 7) at the screen origin.
void drawPanicPicture(int originX, int originY);

// The page as the state dump shows it: the laid-out lines (CP932, inline codes taken out),
// the number of glyph entries, whether the click-wait mark shows and the window is shown.
struct PageState {
  std::vector<std::string> lines;
  int glyphs = 0;
  int clickWait = 0;
  int windowShown = 0;
};
PageState pageState();

// The pages recorded at each clear, oldest first, four lists in step: the text (lines joined
// with "\n", codes taken out), the background ("name" or "name,zoom,x,y"), the sprites
// ("slot0,slot1,...,line") and "speaker,voice1,voice2...". At most 300 after a clear.
struct Backlog {
  std::vector<std::string> text, background, sprites, speakerVoices;
};
extern Backlog backlog;

// Redisplays lines at once (after a load, in the scroll-back, the config screen's sample).
void showLinesAtOnce(uint32_t colour, const std::vector<std::string>& lines);

// The message font: rendered again and its file rewritten (the config screen, after the
// player changed the face or the size).
void rebuildFontCache();

// Text into pixel images with the message font. Colours are 0xRRGGBB; each pixel takes
// grey AND colour in its colour channels and the glyph's soft alpha (a dark outline).
void glyphIntoPicture(int code, uint32_t colour, int x, int y, int picture);
void sizedGlyphIntoPicture(int code, uint32_t colour, int x, int y, int picture, int size);
// The k-th half-width unit at x + k x advance / 2; stops before the picture's right edge.
void textIntoPicture(const std::string& text, int x, int y, int picture, int advance, uint32_t colour);
void sizedTextIntoPicture(const std::string& text, int x, int y, int picture, int advance, uint32_t colour,
                          int size);
// Centred in the picture's width; "[C rgb]" changes the colour, other codes are skipped.
void centredTextIntoPicture(const std::string& text, int y, int advance, int picture, uint32_t colour);

// The system screens' small fixed font: 16 x 16 cells, text masked by the colour
// (0xAARRGGBB, alpha included), clipped on every side of the picture.
void drawSystemGlyph(int code, uint32_t colour, int x, int y, int picture);
void drawSystemText(const std::string& text, int x, int y, int picture, uint32_t colour, int width);
void drawCanvasText(const std::string& text, int x, int y, int size, int picture, uint32_t colour);

}  // namespace velt::text
