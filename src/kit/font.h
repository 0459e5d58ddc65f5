// Glyph rendering for the engine's text: faces found through fontconfig, drawn by FreeType.
//
// Faces are named as the games name them (CP932, often Windows faces such as "ＭＳ 明朝");
// a face the system lacks resolves to an installed Japanese face of the same kind. A name
// that begins with '/' is taken as a font file (tests pin their font that way).
// Character codes are CP932 codes: a single byte as itself, a double-byte character as
// lead x 256 + trail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt::kit {

// The screen's horizontal pixels per inch as the engine sees it. Fixed, so that glyphs come
// out the same on every display.
int screenPixelsPerInch();
// Pixel height of the em square for a font of `points` points at `ppi` pixels per inch,
// rounded to the nearest pixel.
int fontPixelSize(int points, int ppi);

// The font file a face name stands for: the face itself when installed, else a Japanese
// face of the same kind (mincho -> serif, everything else -> sans). "" when none is found.
std::string resolveFontFile(const std::string& face);

// A face at a pixel size. -> handle, or -1 when no font file could be opened.
int openFont(const std::string& face, int pixelSize, bool bold);
void closeFont(int font);
void closeAllFonts();
// Every font closed and fontconfig's caches released (the kit's shutdown; test programs).
void releaseFontService();
// Distance from the top of a text line to the baseline, in pixels (the text ascent).
int fontAscent(int font);
std::string fontFile(int font);

// Coverage of one glyph in 65 levels (0 empty .. 64 full), rows top-down, `width` bytes a
// row. originX is the left edge of the bitmap relative to the pen, originY its top edge
// above the baseline (the glyph origin).
struct GlyphCoverage {
  int width = 0, height = 0;
  int originX = 0, originY = 0;
  int advance = 0;
  std::vector<uint8_t> levels;
};
// -> false when the code is not a character or the face has no glyph for it (out empty).
bool glyphCoverage(int font, int code, GlyphCoverage& out);

// Writes one character into an 8-bit canvas (coverage 0..255, `pitch` bytes a row) as text
// output would: the top of the text line at (x, y), the baseline at y + ascent. Pixels are
// combined by maximum; everything outside the canvas is cut off.
void drawGlyphCoverage(int font, int code, uint8_t* canvas, int canvasW, int canvasH, int pitch,
                       int x, int y);

// The Unicode character of a CP932 code, 0 when there is none.
char32_t codeToUnicode(int code);

}  // namespace velt::kit
