// The message page: layout with the line-start rules, inline codes, typing, clear and backlog.
#include <algorithm>
#include <cstdio>

#include "core/settings.h"
#include "core/state.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "script/interpreter.h"
#include "sound/sound.h"
#include "core/variables.h"
#include "text/text_local.h"

namespace velt::text {

// Page state shared by every function here: the glyph list and its count, the layout cursor
// (textCol in half-width units, textLine), readPos, the page's source lines and its speaker.
Message message;
// Four parallel lists with one entry per recorded page; recordBacklog appends to all four and
// clearPage trims all four together, so an index means the same page in each.
Backlog backlog;

using core::play;
using core::G;
using core::S;

namespace {

// clearPage trims only once the count passes 300, then drops 50 at once: 301 pages become 251, so
// trimming happens in batches rather than every page.
constexpr size_t kBacklogLimit = 300;
constexpr size_t kBacklogDrop = 50;

// Characters that must not start a line of the window.
constexpr int kLineStartForbidden[] = {
    0x8141, 0x8142, 0x8145, 0x8148, 0x8149, 0x8158, 0x815B, 0x815C, 0x8160, 0x8163, 0x8176, 0x8178,
    0x817A, 0x817C, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362, 0x8383, 0x8385, 0x8387, 0x838E,
    0x8395, 0x8396, 0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC,
};

// Linear search of the table; double-byte codes are compared as the single int readCode returns.
bool lineStartForbidden(int code) {
  return std::find(std::begin(kLineStartForbidden), std::end(kLineStartForbidden), code) !=
         std::end(kLineStartForbidden);
}

bool skipping() { return play.skipOn != 0; }
bool indentOn() { return core::settings.indentWrapped != 0; }

// The auto-advance countdown grows with the amount of text and is set only while auto is on; for n
// = 30 and autoUnit = 2 it is (2 + 5) * 3 = 21.
void setAutoWait(int n) {
  if (play.autoUnit != 0) play.autoCountdown = (n / 15 + 5) * (play.autoUnit + 1);
}

// image and drawable hold the same handle for normal glyphs, so only image is deleted; both are
// marked -1 so the slot cannot be freed twice.
void freeEntry(GlyphEntry& e) {
  kit::deleteSurface(e.image);
  e.image = e.drawable = -1;
}

// The line of the window the next character goes to, for the state dump.
std::string& shownLine(int line) {
  // A negative line is clamped to 0, and shownLines grows on demand, so skipped line indexes
  // become empty strings.
  if (line < 0) line = 0;
  if (message.shownLines.size() <= static_cast<size_t>(line)) message.shownLines.resize(static_cast<size_t>(line) + 1);
  return message.shownLines[static_cast<size_t>(line)];
}

// Reuses the slot at glyphCount, first freeing whatever surface an earlier use left in it; returns
// null once the page's list is full, so callers must check.
GlyphEntry* newEntry() {
  if (message.glyphCount >= kMaxGlyphEntries) return nullptr;
  GlyphEntry& e = message.glyphs[static_cast<size_t>(message.glyphCount)];
  freeEntry(e);
  e = GlyphEntry{};
  ++message.glyphCount;
  return &e;
}

// One character as a glyph entry; false when the page's glyph list is full.
bool addGlyph(int code, uint32_t colour, int x, int b, int y) {
  // Control codes report success without taking a slot, so the caller keeps laying out.
  if (code < 32) return true;
  if (message.glyphCount >= kMaxGlyphEntries) return false;
  // b is the speed: 255 means an instant glyph that adds no delay; otherwise, for b = 100, step is
  // 33 and the page delay grows by 53, so each later glyph starts later.
  int step = 255;
  if (b <= 254) {
    step = b / 4 + 8;
    message.cumulativeDelay += (255 - b) / 3 + 2;
  }
  GlyphEntry* e = newEntry();
  e->x = x, e->y = y;
  e->colour = colour & 0xFFFFFF;
  e->style = message.style;
  // The running page delay becomes this glyph's countdown; drawMessageText counts it down to
  // reveal the glyph.
  e->countdown = message.cumulativeDelay;
  e->step = step;
  e->width = fontCache.cellWidth, e->height = fontCache.cellHeight;
  // Hiragana keep their index plus one (0 means none) and draw from the shared hiragana pictures,
  // so they need no image of their own.
  if (code >= kHiraganaFirst && code < kHiraganaFirst + kHiraganaCount) {
    e->hiragana = code - kHiraganaFirst + 1;
  } else {
    e->image = glyphImage(code);
    e->drawable = e->image;
  }
  return true;
}

// Ruby over the current position, in the small ruby font.
void addRuby(const std::string& ruby) {
  const int size = core::settings.rubySize, raise = core::settings.rubyRaise;
  // Same position formula as layoutLastLine, so the ruby sits over the character that will be laid
  // out next.
  const int x = message.textCol * S(192) / 2 + message.faceIndent;
  const int y = message.textLine * S(193) + 12;
  for (size_t i = 0; i < ruby.size();) {
    int len = 1;
    const int code = readCode(ruby, i, len);
    const int byteIndex = static_cast<int>(i);
    i += static_cast<size_t>(len);
    // Spaces, code 0x8140 and control codes get no glyph, but their bytes still count in
    // byteIndex, so they leave a gap.
    if (code == ' ' || code == 0x8140 || code < 32) continue;
    GlyphEntry* e = newEntry();
    // Once the list is full, the rest of the ruby is dropped.
    if (!e) return;
    // The offset is 5 pixels per byte, so characters at byte offsets 0, 2 and 4 land at +0, +10
    // and +20.
    e->x = x + 5 * byteIndex;
    e->y = y - raise;
    e->colour = static_cast<uint32_t>(S(30)) & 0xFFFFFF;
    e->style = message.style;
    e->countdown = message.cumulativeDelay;
    // Ruby shares the current delay, so it appears together with the next character; it is drawn
    // white into its own picture and tinted with S(30) when drawn.
    e->step = 10;
    e->width = size + 12, e->height = size + 20;
    e->image = kit::createImage(e->width, e->height);
    sizedGlyphIntoPicture(code, 0xFFFFFF, 0, 0, e->image, size);
    e->drawable = e->image;
  }
}

std::string upper(const std::string& s) { return kit::upperCp932(s); }

// Runs an inline code; true when laying out stops here.
bool runInlineCode(const std::string& code) {
  // Returning true stops laying out the rest of the line; for "[cv a01]" the word is "CV" and the
  // argument keeps its case as "a01".
  if (code.empty()) return false;
  if (code[0] == '~') {
    addRuby(code.substr(1));
    return false;
  }
  const size_t blank = code.find(' ');
  const std::string word = upper(code.substr(0, blank));
  const std::string arg = blank == std::string::npos ? std::string() : code.substr(blank + 1);
  if (word == "=") {
    // Wait mode 2 with an auto countdown worth 20 characters.
    play.waitMode = 2;
    setAutoWait(20);
    return true;
  }
  if (word == "U") {
    // While skipping, U stops the line at once without setting a wait mode.
    if (skipping()) return true;
    const std::string what = upper(arg);
    // An empty argument waits for voice or effect (mode 5), CV for voice only (mode 3), SE for the
    // effect only (mode 4); when nothing is playing, layout goes on.
    if (what.empty()) {
      if (sound::voicePlaying() || sound::effectPlaying()) {
        play.waitMode = 5;
        return true;
      }
      return false;
    }
    if (what == "CV") {
      if (sound::voicePlaying()) {
        play.waitMode = 3;
        return true;
      }
      return false;
    }
    if (what == "SE") {
      if (sound::effectPlaying()) {
        play.waitMode = 4;
        return true;
      }
      return false;
    }
    // Any other argument stops the line without a wait mode.
    return true;
  }
  // These codes never stop the line; under skip, voice, effect and background are not started, but
  // FACE, SEOFF, S, E and C still change state.
  if (word == "SEOFF") {
    sound::stopEffectChannel();
  } else if (word == "CV") {
    if (!skipping()) sound::playVoice(arg);
  } else if (word == "SE") {
    if (!skipping()) sound::playEffect(arg);
  } else if (word == "BG") {
    if (!skipping()) graphics::cmdBg(upper(arg), 4);
  } else if (word == "FACE") {
    graphics::cmdFace(upper(arg), 4);
  } else if (word == "W") {
    if (!skipping()) {
      // atoi gives 0 for a non-numeric argument; the whole code is ignored while skipping.
      play.sleepMs = std::atoi(arg.c_str());
      return true;
    }
  } else if (word == "S") {
    // Replaces the per-character speed until clearPage resets it; 0 means no override (see the
    // speed step in layoutLastLine).
    message.speedOverride = std::atoi(arg.c_str());
  } else if (word == "E") {
    message.style = std::atoi(arg.c_str());
  } else if (word == "C") {
    message.colour = colourFromCode(arg);
  }
  return false;
}

}  // namespace

// "$1" or the full-width form with digits 0 to 3 become that player name, so "$1" followed by text
// yields names[1] and then the text; any other digit is copied unchanged.
std::string replacePlayerNames(const std::string& text) {
  const auto& names = core::settings.names;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    int len = 1;
    const int code = readCode(text, i, len);
    // i + 3 < size makes sure both two-byte codes lie inside the text.
    if (code == 0x8190 && i + 3 < text.size()) {  // "＄" + a full-width digit
      int dlen = 1;
      const int digit = readCode(text, i + 2, dlen) - 0x824F;
      // dlen == 2 rejects a single byte whose value falls in the digit range.
      if (dlen == 2 && digit >= 0 && digit <= 3) {
        out += names[static_cast<size_t>(digit)];
        i += 4;
        continue;
      }
    }
    if (code == '$' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      out += names[static_cast<size_t>(text[i + 1] - '0')];
      i += 2;
      continue;
    }
    out.append(text, i, static_cast<size_t>(len));
    i += static_cast<size_t>(len);
  }
  return out;
}

// G(58) is clamped to 0..255; at 255 textLine shows the window at once and clearPage starts with
// no delay.
void recomputeTextSpeed() { message.textSpeed = std::clamp(G(58), 0, 255); }

// Lays out pageLines.back() from readPos, which is one-based (byte readPos - 1); readPos stays one
// past the byte reached, so the stopping point is kept when a code or a full glyph list ends the
// layout.
void layoutLastLine(bool codes) {
  if (message.pageLines.empty()) return;
  const std::string& line = message.pageLines.back();
  // Line width in half-width units; a double-byte character takes 2.
  const int perLine = 2 * S(190);
  size_t pos = message.readPos - 1;
  while (pos < line.size()) {
    // 1. Inline codes.
    if (line[pos] == '[') {
      const size_t close = line.find(']', pos + 1);
      // An unclosed '[' is passed over as one byte, and the rest shows as text.
      if (close == std::string::npos) {
        ++pos;
        message.readPos = pos + 1;
        continue;
      }
      const std::string code = line.substr(pos + 1, close - pos - 1);
      pos = close + 1;
      message.readPos = pos + 1;
      // With codes off (showLinesAtOnce), a code is still consumed but not run.
      if (codes && runInlineCode(code)) return;  // the rest of the line is not shown
      continue;
    }
    // 2. The character.
    int len = 1;
    const int code = readCode(line, pos, len);
    pos += static_cast<size_t>(len);
    message.readPos = pos + 1;
    const bool hiragana = code >= kHiraganaFirst && code < kHiraganaFirst + kHiraganaCount;
    // A character with no glyph uses up its bytes but no column.
    if (code < 32 || (!hiragana && glyphIndex(code) < 0)) continue;  // no glyph, no column
    // 3. A forbidden last character may hang past the end of the line.
    const bool last = pos >= line.size();
    // A forbidden character that ends the line may hang one double-width cell past the limit
    // instead of wrapping alone.
    const bool hanging = last && lineStartForbidden(code);
    // 4. Look-ahead: never leave a forbidden character to start the next line alone.
    if (message.textCol == perLine - 2 && !last && !lineStartForbidden(code)) {
      int nlen = 1;
      if (lineStartForbidden(readCode(line, pos, nlen))) {
        message.textCol = 0;
        ++message.textLine;
      }
    }
    // 5. Wrap.
    if (message.textCol >= perLine + (hanging ? 2 : 0)) {
      message.textCol = indentOn() ? 2 : 0;
      ++message.textLine;
    }
    // 6. Indent at the start of a line.
    if (indentOn() && message.textCol == 0) {
      const bool opener = code == 0x8175 || code == 0x8177 || code == 0x8169 || code == 0x8179;  // 「『（【
      if (!opener) message.textCol = 2;
    }
    // 7.-8.
    int b = skipping() ? 255 : message.textSpeed;
    if (message.speedOverride != 0) b = message.speedOverride;
    const int x = message.textCol * S(192) / 2 + message.faceIndent;
    const int y = message.textLine * S(193) + 12;
    // A page holds at most the glyph list: further characters are not laid out.
    if (code >= 32 && message.glyphCount >= kMaxGlyphEntries) {
      // When the list is full, readPos moves past the line end and the end-of-line step is
      // skipped, so the line's remainder is dropped.
      message.readPos = line.size() + 1;
      return;
    }
    addGlyph(code, message.colour, x, b, y);
    // shownLines gets only characters that were placed, as pageState reports them.
    shownLine(message.textLine).append(line, pos - static_cast<size_t>(len), static_cast<size_t>(len));
    // 9.
    message.textCol += code > 0x813F ? 2 : 1;
  }
  // 10. The end of the line.
  if (codes) {
    // readPos here is bytes plus one, not characters; it either feeds charsSinceWait or sets the
    // auto countdown at once.
    if (core::settings.textWaitMode != 0)
      message.autoAccumulator += static_cast<int>(message.readPos);
    else
      setAutoWait(static_cast<int>(message.readPos));
  }
  message.textCol = indentOn() ? 2 : 0;
  ++message.textLine;
  S(182) = 0;
  // S(183) gets the y of the next line by the same formula used for glyphs.
  S(183) = message.textLine * S(193) + 12;
}

void textLine(const std::string& text, int colour) {
  message.pending = text;
  message.colour = static_cast<uint32_t>(colour) & 0xFFFFFF;
  // While skipping, a step is granted at once.
  if (skipping()) play.stepGrant = 1;
  // 2. A new line of the page.
  if (S(20) != 0 && play.autoUnit == 0) play.autoUnit = play.autoCountdown = S(20);
  message.pageLines.push_back(message.pending);
  message.pending.clear();
  message.readPos = 1;
  play.typingState = 1;
  // A name clearPage kept from the previous page (state 2) is dropped when new text arrives.
  if (message.nameState == 2) {
    message.nameState = 0;
    message.speaker.clear();
  }
  if (message.textSpeed == 255) S(14) = 1;
  // The window appears at once: any fade is cancelled and its level set full before layout.
  if (S(14) == 0 || window.framesLeft != 0) {
    // Text never waits behind a closed window.
    S(14) = 1;
    window.framesLeft = 0;
    window.level = 0xFFFF;
  }
  // 3.-4.
  message.inlineCodes = true;
  layoutLastLine(true);
  // Seeds the draw step from the page's first glyph so the countdown begins at that glyph's speed.
  if (message.glyphCount > 0) message.currentStep = message.glyphs[0].step;
}

void setSpeaker(const std::string& name, int colour) {
  // An empty name only hides the name; the picture is left as it was.
  if (name.empty()) {
    message.nameState = 0;
    return;
  }
  kit::Surface* s = kit::surface(message.nameImage);
  if (s) std::fill(s->pixels.begin(), s->pixels.end(), 0u);
  const int fs = fontCache.fontSize;
  int x = 0;
  if (core::settings.nameCentred != 0)
    x = core::configShort(600) / 2 - static_cast<int>(name.size()) * fs / 4 - fs / 2;
  textIntoPicture(name, x, 0, message.nameImage, fs, static_cast<uint32_t>(colour));
  message.nameState = 1;
  message.speaker = name;
  message.nameDrawable = message.nameImage;
}

void finishTyping() {
  // Does nothing unless typing; zeroed countdowns show every glyph fully on the next draw, and a
  // zero delay makes later glyphs on this page appear at once.
  if (play.typingState == 0) return;
  for (int i = 0; i < message.glyphCount; ++i) message.glyphs[static_cast<size_t>(i)].countdown = 0;
  message.cumulativeDelay = 0;
}

namespace {

// Drops complete bracket codes; an unclosed '[' stays as text.
std::string removeCodes(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '[') {
      const size_t close = s.find(']', i + 1);
      if (close != std::string::npos) {
        i = close + 1;
        continue;
      }
    }
    int len = 1;
    readCode(s, i, len);
    out.append(s, i, static_cast<size_t>(len));
    i += static_cast<size_t>(len);
  }
  return out;
}

// Joins the page's lines, moves CV code names into pageVoices, collapses blank lines, strips other
// codes, and records nothing for a page with no text left.
void recordBacklog() {
  std::string text;
  for (size_t i = 0; i < message.pageLines.size(); ++i) text += (i ? "\n" : "") + message.pageLines[i];
  // The page's voices come out of their codes.
  for (size_t i = 0; (i = text.find('[', i)) != std::string::npos;) {
    const size_t close = text.find(']', i + 1);
    if (close == std::string::npos) break;
    // close - i > 4 requires a name after "CV "; after the erase, i stays put so a code that
    // follows at once is checked too.
    if (close - i > 4 && upper(text.substr(i + 1, 3)) == "CV ") {
      const std::string name = text.substr(i + 4, close - i - 4);
      message.pageVoices += (message.pageVoices.empty() ? "" : ",") + name;
      text.erase(i, close - i + 1);
    } else {
      i = close + 1;
    }
  }
  // Each match loses one newline and the search resumes one further on, so "\n\n\n" becomes
  // "\n\n".
  for (size_t i = 0; (i = text.find("\n\n", i)) != std::string::npos;) text.erase(i, 1), ++i;
  text = removeCodes(text);
  if (text.empty()) return;
  const auto& layers = graphics::layers;
  std::string bg = layers.bg.name;
  // S(150) adds three values to the background name.
  if (S(150) != 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, ",%d,%d,%d", S(151), S(157), S(158));
    bg += buf;
  }
  std::string sprites;
  const int n = layers.layoutCount;
  const std::string line = std::to_string(script::interp.lastSpriteLine);
  // layoutCount -1 records slot 0 only; a positive count records that many slots up to
  // kSpriteSlots; 0 leaves the field empty.
  if (n == -1) {
    sprites = layers.sprites[0].name + "," + line;
  } else if (n > 0) {
    sprites = layers.sprites[0].name;
    for (int i = 1; i < n && i < graphics::kSpriteSlots; ++i) sprites += "," + layers.sprites[i].name;
    sprites += "," + line;
  }
  backlog.text.push_back(text);
  backlog.background.push_back(bg);
  backlog.sprites.push_back(sprites);
  backlog.speakerVoices.push_back(message.speaker + "," + message.pageVoices);
}

}  // namespace

// A delay baseline of 255 keeps each glyph of a fresh page hidden before it fades in; instant
// speed or skip starts at 0.
void clearPage() {
  // 1.
  for (int i = 0; i < message.glyphCount; ++i) freeEntry(message.glyphs[static_cast<size_t>(i)]);
  message.glyphCount = 0;
  message.cumulativeDelay = (message.textSpeed > 254 || skipping()) ? 0 : 255;
  message.textCol = message.textLine = 0;
  message.speedOverride = 0;
  message.style = 0;
  message.shownLines.clear();
  // 2.
  if (S(1) != 0) recordBacklog();
  // 3.
  message.pageLines.clear();
  message.speaker.clear();
  message.pageVoices.clear();
  message.readPos = 1;
  if (backlog.text.size() > kBacklogLimit) {
    for (auto* list : {&backlog.text, &backlog.background, &backlog.sprites, &backlog.speakerVoices})
      list->erase(list->begin(), list->begin() + static_cast<std::ptrdiff_t>(std::min(kBacklogDrop, list->size())));
  }
  // 4.
  if (core::configByte(591) != 0) {
    if (message.nameState == 1) {
      message.nameState = 0;
      message.speaker.clear();
    }
  } else if (message.nameState == 1) {
    message.nameState = 2;
  }
}

// Lays out lines with codes off, instant and in one colour, going on from the current cursor; the
// colour and speed override are restored afterwards.
void showLinesAtOnce(uint32_t colour, const std::vector<std::string>& lines) {
  for (int i = 0; i < message.glyphCount; ++i) freeEntry(message.glyphs[static_cast<size_t>(i)]);
  message.glyphCount = 0;
  message.cumulativeDelay = 0;
  message.shownLines.clear();
  const uint32_t keep = message.colour;
  const int keepOverride = message.speedOverride;
  message.colour = colour & 0xFFFFFF;
  message.speedOverride = 255;
  for (const auto& l : lines) {
    // With S(191) = 4 and a fresh page, layout stops once textLine reaches 3, so at most three
    // lines start; a wrapped line can still run further.
    if (message.textLine + 1 >= S(191) && S(191) > 0) break;
    message.pageLines.push_back(l);
    message.readPos = 1;
    layoutLastLine(false);
  }
  message.speedOverride = keepOverride;
  message.colour = keep;
  message.currentStep = 255;
}

void drawMessageText(int ox, int oy, int alpha) {
  // typingState 2 (set by toggleAuto) finishes typing before drawing.
  if (play.typingState == 2) finishTyping();
  bool pending = false;
  const int baseX = ox + S(184) + S(186), baseY = oy + S(185) + S(187);
  for (int i = 0; i < message.glyphCount; ++i) {
    GlyphEntry& e = message.glyphs[static_cast<size_t>(i)];
    int g = 0;
    // Each frame subtracts currentStep; a countdown of 256 or more keeps the glyph hidden, and one
    // below 256 is how hidden it still is.
    if (e.countdown != 0) {
      e.countdown -= message.currentStep;
      if (e.countdown <= 0) {
        e.countdown = 0;
      } else if (e.countdown < 256) {
        pending = true;
        // A glyph early in its fade switches the step to its own, so speed changes follow the
        // text.
        if (e.countdown > 200) message.currentStep = e.step;
        g = e.countdown;
      } else {
        pending = true;
        g = 255;
      }
    }
    const int style = e.style != 0 ? e.style : S(23);
    if (style > 6 || g == 255) continue;
    const int pic = e.hiragana != 0 ? hiraganaPicture(e.hiragana - 1) : e.drawable;
    if (pic < 0) continue;
    kit::setBright(static_cast<int>((e.colour >> 16) & 0xFF), static_cast<int>((e.colour >> 8) & 0xFF),
                   static_cast<int>(e.colour & 0xFF));
    // Opacity falls as g rises: g = 128 draws at about half alpha.
    kit::setBlendMode(kit::kBlendAlpha, alpha * (255 - g) / 255);
    const int x = baseX + e.x, y = baseY + e.y, w = e.width, h = e.height;
    const int cx = x + w / 2, cy = y + h / 2;
    auto stretched = [&](int hw, int hh) {
      if (hw > 0 && hh > 0) kit::drawExtendGraph(cx - hw, cy - hh, cx + hw, cy + hh, pic, true);
    };
    switch (style) {
      case 0: kit::drawGraph(x, y, pic, true); break;
      case 1: {
        const int d = g * h / 255;
        kit::drawRectGraph(x, y + d, 0, 0, w, h - d, pic, true, false);
        break;
      }
      case 2: {
        const int d = g * w / 255;
        kit::drawRectGraph(x, y, d, 0, w - d, h, pic, true, false);
        break;
      }
      // Styles 3 to 6 scale about the centre; for w = 24 and g = 128, style 3 draws 10 pixels wide
      // and style 4 draws 36 pixels wide.
      case 3: stretched((w * (255 - g) / 255) / 2, (h * (255 - g) / 255) / 2); break;
      case 4: stretched(((g + 255) * w / 255) / 2, ((g + 255) * h / 255) / 2); break;
      case 5: stretched(((2 * g + 255) * w / 255) / 2, ((2 * g + 255) * h / 255) / 2); break;
      case 6: stretched(((3 * g + 255) * w / 255) / 2, ((3 * g + 255) * h / 255) / 2); break;
      default: break;
    }
  }
  kit::setBright(255, 255, 255);
  // The delay follows the last character's countdown, so a line added to this page after a
  // wait starts typing at once instead of waiting out the page's earlier lines again.
  if (message.glyphCount > 0)
    message.cumulativeDelay = pending ? std::max(0, message.cumulativeDelay - message.currentStep) : 0;
  // Typing ends on the first frame with no glyph still counting down.
  if (!pending) play.typingState = 0;
}

void releasePage() {
  // Frees every slot, not only glyphCount, along with the name picture.
  for (auto& e : message.glyphs) freeEntry(e);
  message.glyphCount = 0;
  kit::deleteSurface(message.nameImage);
  message.nameImage = message.nameDrawable = -1;
}

}  // namespace velt::text
