// Internals of the text subsystem: its records and the operations its files share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "text/text.h"

namespace velt::text {

// ---------------------------------------------------------------------------------------
// Glyph codes and the cache index (one index space for the message cache and the system
// font table): single bytes 32..223, then the double-byte characters with lead byte
// 0x81..0x9F or 0xE0..0xEF and trail byte 0x40..0xFC.
// ---------------------------------------------------------------------------------------

constexpr int kGlyphCount = 9264;
constexpr int kHiraganaCount = 83;
constexpr int kHiraganaFirst = 0x829F;
constexpr int kMaxGlyphEntries = 2000;
constexpr int kFontsetHeader = 128;
constexpr int kFaceFieldSize = 120;

template <size_t N>
constexpr std::array<int, N> noHandles() {
  std::array<int, N> a{};
  for (auto& h : a) h = -1;
  return a;
}

int glyphIndex(int code);  // -1 when the code has no glyph
// Every code the caches render, in index order of rendering.
template <typename F>
void forEachRenderedCode(F f) {
  for (int c = 32; c < 224; ++c)
    if (c <= 126 || c >= 161) f(c);
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) f(lead * 256 + trail);
  }
}
// The next character of CP932 text at `pos`: its code and byte length (1 or 2).
int readCode(const std::string& s, size_t pos, int& length);

// ---------------------------------------------------------------------------------------
// Fonts and glyph caches
// ---------------------------------------------------------------------------------------

// The glyphs of the cache: built in memory, or the glyph file mapped (its pages read as the
// text first needs them, so a start does not read tens of megabytes).
class GlyphStore {
 public:
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void assign(size_t n, uint8_t v) {
    file_.close();
    owned_.assign(n, v);
    data_ = owned_.data(), size_ = n;
  }
  // The glyphs from `offset` of a mapped file.
  void adopt(kit::MappedFile file, size_t offset) {
    owned_ = {};
    file_ = std::move(file);
    data_ = file_.data() + offset, size_ = file_.size() - offset;
  }
  std::vector<uint8_t> copy() const { return {data_, data_ + size_}; }

 private:
  std::vector<uint8_t> owned_;
  kit::MappedFile file_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The message font's glyph cache and the work canvas. Rebuilt when the font changes;
// never wiped otherwise.
struct FontCache {
  std::string face;  // the face the cache was built with (CP932)
  int fontSize = 0;  // points, as the settings give it
  int bold = 0;
  int yAdjust = 0;
  int primitive = 0;  // render by drawing text instead of asking for glyph outlines
  int heart = 0;      // the heart picture replaces 0x819F
  int cellWidth = 0, cellHeight = 0;
  GlyphStore glyphs;            // kGlyphCount x 2 planes of cellWidth x cellHeight
  std::string cacheDir;         // where "_FONTSET.VLT" lives
  // The hiragana pictures (our drawables are the pixel images themselves), made when first drawn.
  std::array<int, kHiraganaCount> hiraganaImage = noHandles<kHiraganaCount>();
  // The work canvas: its face as last set (the font-cache build and the system font set it),
  // and the kit font of its current size.
  std::string canvasFace;
  int canvasBold = 0;
  int canvasFont = -1, canvasFontPixels = 0;
  int messageFont = -1;  // the message face at the cache's pixel size
  // Sized glyphs: two planes of (s + 12) x (s + 20).
  std::vector<uint8_t> sized;
  int sizedWidth = 0, sizedHeight = 0;
  std::vector<uint8_t> work;  // blur buffer
  std::vector<uint8_t> heartPicture;  // grey levels of the heart, heartW x heartH
  int heartWidth = 0, heartHeight = 0;
  int buildProgress = -1;  // glyphs rendered during a build shown in the window, else -1
};
extern FontCache fontCache;

// Sets the face and metrics and makes the cache match them: read from "_FONTSET.VLT" in
// `dir` when that file fits, else rendered and written. -> true when it was rebuilt.
bool prepareFontCache(const std::string& dir);
// Renders every glyph and writes the cache file (the config screen calls it after a font
// change).
void buildFontCache();
// The reason the cache file was not taken, or "" when it was.
std::string readFontsetFile(const std::string& path);
bool writeFontsetFile(const std::string& path);
void renderGlyph(int code, int size);  // 0: into the cache slot; else the sized buffer
const uint8_t* glyphPlanes(int code);   // grey plane then alpha plane, or nullptr
void prepareHiragana(int mode);
// The shared picture of hiragana `index` (0..82), made when first asked for; -1 without a glyph.
int hiraganaPicture(int index);
void releaseFontCache();
void setCanvasFace(const std::string& face, int bold);

// "[C rgb]": three hexadecimal digits, each d giving d x 16 in its channel.
uint32_t colourFromCode(const std::string& rgb);
// A pixel image of one message glyph cell (grey in the colour channels), or -1.
int glyphImage(int code);

// ---------------------------------------------------------------------------------------
// The message page
// ---------------------------------------------------------------------------------------

struct GlyphEntry {
  int x = 0, y = 0;
  uint32_t colour = 0xFFFFFF;
  int style = 0;
  int countdown = 0;
  int step = 255;
  int hiragana = 0;  // 1..83: the shared hiragana picture
  int image = -1, drawable = -1;
  int width = 0, height = 0;
};

// The page being shown. Cleared page by page; its glyph list is emptied at every clear.
struct Message {
  std::string pending;
  std::vector<std::string> pageLines;  // CP932, inline codes included
  size_t readPos = 1;
  int textCol = 0, textLine = 0;
  std::array<GlyphEntry, kMaxGlyphEntries> glyphs;
  int glyphCount = 0;
  int cumulativeDelay = 0;
  int currentStep = 255;
  uint32_t colour = 0xFFFFFF;
  int speedOverride = 0;
  int style = 0;
  int textSpeed = 255;
  std::string speaker;
  int nameState = 0;
  int nameImage = -1, nameDrawable = -1;
  std::string pageVoices;
  int autoAccumulator = 0;
  int faceIndent = 0;
  // The characters laid out, line by line of the window (CP932), for the state dump.
  std::vector<std::string> shownLines;
  bool inlineCodes = true;  // off while lines are shown at once
};
extern Message message;


std::string replacePlayerNames(const std::string& text);
void textLine(const std::string& text, int colour);  // a text record
void setSpeaker(const std::string& name, int colour);
void clearPage();
void finishTyping();
void layoutLastLine(bool codes);
void drawMessageText(int ox, int oy, int alpha);
void recomputeTextSpeed();
void releasePage();

// ---------------------------------------------------------------------------------------
// Window parts and quick buttons
// ---------------------------------------------------------------------------------------

constexpr int kQuickButtons = 16;

struct QuickButton {
  int pictures[3] = {-1, -1, -1};  // normal, hover, active (pixel images, owned)
  int width = 0, height = 0;
  int x = 0, y = 0;
  int state = -1;  // -1 none, 0 normal, 1 hover, 2 active
  int zoom = 0;
};

// The window's pictures and state. Pictures are loaded at start-up and kept; the fade,
// hover and click-wait animation run frame by frame.
struct Window {
  int geometryMode = -1;
  std::string customFrame;  // the frame picture named by CHG_TW
  int frame = -1, frameWidth = 0, frameHeight = 0;  // owned pixel image of the current frame
  int frame2 = -1, faceFrame = -1, nameBox = -1, clickMark = -1, parts = -1;
  int select = -1, select2 = -1;
  int clickCells = 0, clickCellWidth = 0, clickHeight = 0;
  int clickCounter = 0, clickCell = 0;
  int nameWidth = 0, nameHeight = 0;
  std::array<int, 11> backlogParts = noHandles<11>();
  int level = 0xFFFF, step = 0, framesLeft = 0, target = 0xFFFF;
  QuickButton buttons[kQuickButtons];
  int hovered = 0;
  int zoomMax = 0;
  int baseFromOrigin = 0;
  int buttonStyle = 0;
  int hoverDX = 0, hoverDY = 0;
  int hoverMark = -1, hoverMark2 = -1;
  int panic = -1;
};
extern Window window;

void loadWindowPictures();
void setGeometry(int mode);
void applyGeometryValues(int mode);  // the variables only, no pictures
void fadeWindowIn(int ms);
void fadeWindowOut(int ms);
bool fadeRunning();
int buildFrame(int width, int height);
void hoverUpdate();
bool quickButtonClick();
void runQuickAction(int button);
void drawQuickButtons(int ox, int oy);
void drawWindow(int ox, int oy);
void releaseWindow();
void restoreWindow();
bool clickMarkShowing();
// A plain BMP file (8, 24 or 32 bits, uncompressed) as a pixel image, or -1 with the reason.
int decodeBmp(const std::vector<uint8_t>& file, std::string& why);

// ---------------------------------------------------------------------------------------
// What the text subsystem asks of the others (sound, system screens, the spine)
// ---------------------------------------------------------------------------------------

void playSystemSound(int n);
void stopVoice();
void replayVoice();
void pauseSound();
void resumeSound();
void openBacklogScreen();
void openSaveLoadScreen(bool save);
void openConfigScreen();
void quickSave();
void quickLoad();
void showTitleConfirm(bool recollection);
void openExtraScreen();

// ---------------------------------------------------------------------------------------
// System text font
// ---------------------------------------------------------------------------------------

// Cells are rendered when first drawn: a start renders none of its 9264 glyphs.
struct SystemFont {
  int glyphSize = 16;
  std::vector<uint8_t> table;  // kGlyphCount cells of 16 x 16
  std::vector<uint8_t> ready;  // per cell: rendered
  std::string face;            // as the canvas face stood when the font was built
  int bold = 0;
  int pixels = 0;
  int font = -1;  // the kit font, opened at the first cell
};
extern SystemFont systemFont;

void buildSystemFont();
// The 16 x 16 cell of a code, rendered now if it was not yet; nullptr for codes the table
// does not hold.
uint8_t* systemGlyphCell(int code);

// Every record back to its start-up state, freeing the pictures it holds.
void resetText();

}  // namespace velt::text
