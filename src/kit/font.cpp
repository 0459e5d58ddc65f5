// Fonts: fontconfig finds and lists faces, FreeType renders glyph coverage and metrics.
#include "kit/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>

#include "kit/encoding.h"
#include "kit/kit.h"

namespace velt::kit {
namespace {

// Holds one face opened at one pixel size. ascent is in whole pixels and is fixed at open.
struct OpenFont {
  FT_Face face = nullptr;
  std::string file;
  int pixelSize = 0;
  bool bold = false;
  int ascent = 0;
};

// Open faces by handle; kept until closed or the kit shuts down.
struct FontTable {
  FT_Library lib = nullptr;
  std::vector<std::unique_ptr<OpenFont>> fonts;
  // Empty results are cached too, so a face that failed to resolve is not searched again until
  // closeAllFonts.
  std::map<std::string, std::string> resolved;  // face name -> file
};
FontTable table;

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // ASCII bytes compare ignoring case. Bytes from 0x80 up must match exactly, so non-Latin names
    // compare byte for byte.
    if (x < 0x80 && y < 0x80 ? std::tolower(x) != std::tolower(y) : x != y) return false;
  }
  return true;
}

// The best match for a pattern; `family` set means the match must carry that family name.
std::string matchFile(FcPattern* pat, const std::string& family) {
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  std::string path;
  if (m) {
    bool familyOk = family.empty();
    FcChar8* f = nullptr;
    // A match can carry several family names, such as a Latin and a Japanese one; any one equal to
    // family is enough.
    for (int i = 0; !familyOk && FcPatternGetString(m, FC_FAMILY, i, &f) == FcResultMatch; ++i)
      familyOk = sameName(reinterpret_cast<const char*>(f), family);
    FcChar8* file = nullptr;
    if (familyOk && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch)
      path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(m);
  }
  // pat is destroyed here, so callers must not use it afterwards.
  FcPatternDestroy(pat);
  return path;
}

// Mincho faces are serif faces; gothic, Meiryo and whatever else a game names are sans.
bool isMinchoName(const std::string& utf8) {
  std::string lower = utf8;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "serif" counts only without "sans", so a name like "Sans Serif" stays sans.
  return utf8.find("明朝") != std::string::npos || lower.find("mincho") != std::string::npos ||
         (lower.find("serif") != std::string::npos && lower.find("sans") == std::string::npos);
}

std::string resolveUncached(const std::string& face) {
  std::string utf8;
  // When the name is not valid CP932, the lenient conversion still gives a name with '?' for the
  // bad bytes.
  if (!cp932ToUtf8(face, utf8)) utf8 = toUtf8(face);
  // An absolute path is used as the font file itself, with no fontconfig search, provided it is an
  // existing regular file.
  if (!utf8.empty() && utf8[0] == '/') return fileExists(utf8) ? utf8 : std::string();
  if (!FcInit()) return "";
  if (!utf8.empty()) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
    std::string path = matchFile(pat, utf8);
    if (!path.empty()) return path;
  }
  // Not installed: the Debian IPA faces first, then whatever Japanese face of the kind.
  const bool mincho = isMinchoName(utf8);
  FcPattern* pat = FcPatternCreate();
  // Two families go in one pattern, so the named face is preferred over the generic alias. The
  // "ja" language steers the pick toward faces covering Japanese.
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(mincho ? "IPAMincho" : "IPAGothic"));
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(mincho ? "serif" : "sans-serif"));
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pat, FC_LANG, langs);
  FcLangSetDestroy(langs);
  return matchFile(pat, "");
}

// Closed handles leave a null slot, so this returns null for them as well as for out-of-range
// handles.
OpenFont* fontOf(int handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= table.fonts.size()) return nullptr;
  return table.fonts[static_cast<size_t>(handle)].get();
}

// Loads and renders the glyph of a code into the face's slot; false when there is none.
bool renderSlot(OpenFont& f, int code) {
  char32_t cp = codeToUnicode(code);
  if (cp == 0) return false;
  FT_UInt index = FT_Get_Char_Index(f.face, cp);
  if (index == 0) return false;
  // Outlines, never the embedded bitmaps some Japanese faces carry for small sizes, so every
  // size is shaded the same way.
  if (FT_Load_Glyph(f.face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) return false;
  // Emboldening happens before rendering, so the bitmap shows the thicker outline.
  if (f.bold) FT_GlyphSlot_Embolden(f.face->glyph);
  return FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL) == 0;
}

}  // namespace

int screenPixelsPerInch() { return 96; }

int fontPixelSize(int points, int ppi) {
  if (points <= 0 || ppi <= 0) return 0;
  // Rounds to the nearest pixel. For example, 12 points at 96 ppi gives (1152 + 36) / 72 = 16.
  return (points * ppi + 36) / 72;
}

char32_t codeToUnicode(int code) {
  // code is a CP932 value: a single byte below 0x100, otherwise lead byte high and trail byte low.
  // For example, 0x82A0 becomes bytes 82 A0.
  if (code <= 0 || code > 0xFFFF) return 0;
  std::string bytes;
  if (code < 0x100) {
    if (code < 0x20 || code == 0x7F) return 0;
    bytes.push_back(static_cast<char>(code));
  } else {
    bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
  }
  std::string utf8;
  if (!cp932ToUtf8(bytes, utf8) || utf8.empty()) return 0;
  const unsigned char c = static_cast<unsigned char>(utf8[0]);
  // The UTF-8 length is read from the lead byte. A code converting to more than one character
  // gives 0.
  const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (static_cast<int>(utf8.size()) != n) return 0;  // more than one character
  // The lead byte is masked to its payload bits, and each continuation adds six bits. For example,
  // E3 81 82 gives ((3 << 6 | 1) << 6) | 2 = 0x3042.
  char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
  for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[static_cast<size_t>(k)]) & 0x3F);
  return cp;
}

std::string resolveFontFile(const std::string& face) {
  auto it = table.resolved.find(face);
  if (it != table.resolved.end()) return it->second;
  std::string path = resolveUncached(face);
  table.resolved[face] = path;
  return path;
}

int openFont(const std::string& face, int pixelSize, bool bold) {
  // Sizes outside 1..1024 fail before any lookup.
  if (pixelSize <= 0 || pixelSize > 1024) return -1;
  std::string file = resolveFontFile(face);
  if (file.empty()) return -1;
  // The FreeType library is started lazily, on the first open that gets this far.
  if (!table.lib && FT_Init_FreeType(&table.lib) != 0) {
    table.lib = nullptr;
    return -1;
  }
  auto f = std::make_unique<OpenFont>();
  if (FT_New_Face(table.lib, file.c_str(), 0, &f->face) != 0) return -1;
  if (FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    FT_Done_Face(f->face);
    return -1;
  }
  f->file = file;
  f->pixelSize = pixelSize;
  f->bold = bold;
  // The text ascent as the Windows metrics give it: the OS/2 table's ascent when there is one.
  const FT_Fixed scale = f->face->size->metrics.y_scale;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
  const FT_Long units = os2 && os2->usWinAscent != 0 ? os2->usWinAscent : f->face->ascender;
  // FT_MulFix gives 26.6 pixels, and adding 32 before shifting rounds to the nearest pixel. For
  // example, 1000 (15.625 px) becomes 16.
  f->ascent = static_cast<int>((FT_MulFix(units, scale) + 32) >> 6);
  // The first slot freed by closeFont is reused, so a closed handle may later name a different
  // face.
  for (size_t i = 0; i < table.fonts.size(); ++i) {
    if (!table.fonts[i]) {
      table.fonts[i] = std::move(f);
      return static_cast<int>(i);
    }
  }
  table.fonts.push_back(std::move(f));
  return static_cast<int>(table.fonts.size() - 1);
}

void closeFont(int handle) {
  OpenFont* f = fontOf(handle);
  if (!f) return;
  FT_Done_Face(f->face);
  // The slot is nulled, not erased, so every other handle keeps its index.
  table.fonts[static_cast<size_t>(handle)].reset();
}

void closeAllFonts() {
  for (size_t i = 0; i < table.fonts.size(); ++i) closeFont(static_cast<int>(i));
  // After this the vector is empty, so handle numbers start again from 0.
  table.fonts.clear();
  table.resolved.clear();
  if (table.lib) FT_Done_FreeType(table.lib);
  table.lib = nullptr;
}

void releaseFontService() {
  closeAllFonts();
  // Later lookups call FcInit again before using fontconfig.
  FcFini();
}

int fontAscent(int handle) {
  OpenFont* f = fontOf(handle);
  return f ? f->ascent : 0;
}

std::string fontFile(int handle) {
  OpenFont* f = fontOf(handle);
  return f ? f->file : std::string();
}

bool glyphCoverage(int handle, int code, GlyphCoverage& out) {
  out = GlyphCoverage{};
  OpenFont* f = fontOf(handle);
  if (!f || !renderSlot(*f, code)) return false;
  const FT_GlyphSlot g = f->face->glyph;
  const FT_Bitmap& bm = g->bitmap;
  // advance is in 26.6 pixels; shifting by 6 drops the fraction.
  out.advance = static_cast<int>(g->advance.x >> 6);
  out.originX = g->bitmap_left;
  out.originY = g->bitmap_top;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.levels.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int r = 0; r < out.height; ++r) {
    const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    uint8_t* dst = out.levels.data() + static_cast<size_t>(r) * out.width;
    for (int c = 0; c < out.width; ++c) {
      // 256 grey levels to the 65 the engine works with.
      dst[c] = static_cast<uint8_t>((src[c] * 64 + 127) / 255);
    }
  }
  return true;
}

void drawGlyphCoverage(int handle, int code, uint8_t* canvas, int canvasW, int canvasH, int pitch,
                       int x, int y) {
  OpenFont* f = fontOf(handle);
  if (!f || !canvas || !renderSlot(*f, code)) return;
  const FT_GlyphSlot g = f->face->glyph;
  const FT_Bitmap& bm = g->bitmap;
  const int left = x + g->bitmap_left;
  // y is the top of the text line; the baseline lies at y + ascent, and bitmap_top is measured up
  // from it.
  const int top = y + f->ascent - g->bitmap_top;
  for (int r = 0; r < static_cast<int>(bm.rows); ++r) {
    const int yy = top + r;
    if (yy < 0 || yy >= canvasH) continue;
    const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    uint8_t* dst = canvas + static_cast<ptrdiff_t>(yy) * pitch;
    for (int c = 0; c < static_cast<int>(bm.width); ++c) {
      const int xx = left + c;
      if (xx < 0 || xx >= canvasW) continue;
      // Overlapping glyphs keep the larger coverage, so drawing never lightens what is there.
      // Values stay on FreeType's 0..255 scale.
      dst[xx] = std::max(dst[xx], static_cast<uint8_t>(src[c]));
    }
  }
}

std::vector<FontInfo> installedFonts() {
  // Every name of every family: Japanese faces carry their Japanese name beside the Latin one.
  std::vector<FontInfo> out;
  if (!FcInit()) return out;
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_LANG, nullptr);
  FcFontSet* fs = FcFontList(nullptr, pat, os);
  if (fs) {
    for (int i = 0; i < fs->nfont; ++i) {
      FcLangSet* langs = nullptr;
      const bool japanese = FcPatternGetLangSet(fs->fonts[i], FC_LANG, 0, &langs) == FcResultMatch &&
                            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
      FcChar8* family = nullptr;
      for (int k = 0; FcPatternGetString(fs->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k) {
        std::string name;
        // Names with no CP932 form are skipped, since callers deal in CP932 names.
        if (!utf8ToCp932(reinterpret_cast<const char*>(family), name)) continue;
        bool dup = false;
        // A name shared by several faces appears once, with the value chosen for the first face
        // that carried it.
        for (const auto& f : out) dup = dup || f.name == name;
        if (!dup) out.push_back({name, japanese ? 128 : 1});
      }
    }
    FcFontSetDestroy(fs);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return out;
}

}  // namespace velt::kit
