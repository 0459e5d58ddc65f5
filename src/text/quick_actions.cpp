// The quick buttons' actions and the panic picture (a plain BMP file in the game folder).
#include <cstdint>
#include <cstring>

#include "core/state.h"
#include "kit/kit.h"
#include "core/variables.h"
#include "text/text_local.h"

namespace velt::text {

using core::play;
using core::G;
using core::S;

namespace {

// The top byte is widened first so shifting it by 24 cannot go into an int's sign bit; bytes 36 00
// 00 00 give 54.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Returns the new image handle, or -1 with why set; only uncompressed 8, 24 and 32 bit files
// decode, and every offset is checked against the file size before it is read.
int decodeBmp(const std::vector<uint8_t>& f, std::string& why) {
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return why = "not a BMP file", -1;
  const uint32_t dataOffset = le32(&f[10]);
  const uint32_t headerSize = le32(&f[14]);
  if (headerSize < 40 || 14 + static_cast<uint64_t>(headerSize) > f.size()) return why = "bad header", -1;
  const int32_t width = static_cast<int32_t>(le32(&f[18]));
  int32_t height = static_cast<int32_t>(le32(&f[22]));
  const int bits = le16(&f[28]);
  const uint32_t compression = le32(&f[30]);
  const bool topDown = height < 0;
  // Negating INT32_MIN would overflow, so it maps to 0.
  if (topDown) height = height == INT32_MIN ? 0 : -height;
  // The pixel budget every decoder keeps, checked before anything is allocated.
  if (!kit::pictureSizeAllowed(width, height)) return why = "bad size", -1;
  if (compression != 0 || (bits != 8 && bits != 24 && bits != 32)) return why = "unsupported pixel format", -1;
  // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  if (dataOffset > f.size() || stride * height > f.size() - dataOffset) return why = "pixel data cut short", -1;
  uint32_t colours = bits == 8 ? le32(&f[46]) : 0;
  // A count of 0 or above 256 means a full 256-entry palette, which must still fit before the
  // pixel data.
  if (bits == 8 && (colours == 0 || colours > 256)) colours = 256;
  const uint64_t palette = 14 + static_cast<uint64_t>(headerSize);
  if (bits == 8 && palette + 4ull * colours > dataOffset) return why = "palette cut short", -1;
  const int img = kit::createImage(width, height);
  kit::Surface* s = kit::surface(img);
  if (!s) return why = "no memory", -1;
  for (int y = 0; y < height; ++y) {
    // Unless the height was negative, rows are stored bottom row first.
    const uint8_t* row = &f[dataOffset + stride * static_cast<uint64_t>(topDown ? y : height - 1 - y)];
    uint32_t* out = s->row(y);
    for (int x = 0; x < width; ++x) {
      if (bits == 8) {
        // Indexes past the palette fall back to entry 0.
        const uint32_t i = row[x] < colours ? row[x] : 0;
        const uint8_t* c = &f[palette + 4 * i];
        // Entries and pixels are stored blue, green, red; alpha is forced opaque.
        out[x] = 0xFF000000u | (c[2] << 16) | (c[1] << 8) | c[0];
      } else {
        const uint8_t* c = row + x * (bits / 8);
        out[x] = 0xFF000000u | (c[2] << 16) | (c[1] << 8) | c[0];
      }
    }
  }
  return img;
}

namespace {

// The panic screen and paused sound are set up first, then undone if the file is missing or fails
// to decode.
void showPanic() {
  finishTyping();
  play.sysScreen = 7;
  pauseSound();
  kit::deleteSurface(window.panic);
  window.panic = -1;
  std::string path = kit::findFileNoCase(core::process.paths.workDir, "PANIC.BMP");
  std::vector<uint8_t> bytes;
  std::string why;
  if (!path.empty() && kit::readFile(path, bytes)) window.panic = decodeBmp(bytes, why);
  if (window.panic < 0) {
    play.sysScreen = 0;
    resumeSound();
  }
}

void toggleSkip() {
  const bool read = S(809) != 0;
  // G(65) 0: skip toggles only when S(809) is set, otherwise it is forced off; 1: when unset,
  // skipRequest toggles instead; other values always toggle.
  switch (G(65)) {
    case 0: play.skipOn = read ? 1 - play.skipOn : 0; break;
    case 1:
      if (read) {
        play.skipOn = 1 - play.skipOn;
      } else {
        play.skipRequest = 1 - play.skipRequest;
        play.skipOn = 0;
      }
      break;
    default: play.skipOn = 1 - play.skipOn; break;
  }
  S(8) = play.skipOn;
  // Skip mirrors into S(8) and always turns auto off.
  play.autoUnit = 0;
  if (play.skipOn) stopVoice();
}

void toggleAuto() {
  play.skipOn = 0;
  S(8) = 0;
  // Turning auto off during typing moves typingState to 2, which finishes typing on the next draw.
  if (play.autoUnit != 0) {
    play.autoUnit = 0;
    if (play.typingState == 1) play.typingState = 2;
    return;
  }
  // G(69) = 255 gives unit 1 and 0 gives 16; 10 / 15 is 0, so the countdown is 5 * (unit + 1).
  play.autoUnit = (255 - G(69)) / 16 + 1;
  if (play.waitMode != 0) play.autoCountdown = (10 / 15 + 5) * (play.autoUnit + 1);
}

}  // namespace

void runQuickAction(int n) {
  // Ignored while a system screen is up or when gameMode is 0 or 5 and above.
  if (play.sysScreen != 0 || play.gameMode == 0 || play.gameMode >= 5) return;
  playSystemSound(9);
  switch (n) {
    case 1: toggleSkip(); break;
    case 2:
      fadeWindowOut(1000);
      play.sysScreen = 1;
      break;
    case 3:
      finishTyping();
      openBacklogScreen();
      break;
    case 4: toggleAuto(); break;
    case 5:
      // Quick save only when S(0) is 0 and S(1) is 1; load, save-load and config each allow higher
      // S(0) values.
      if (S(0) == 0 && S(1) == 1) {
        finishTyping();
        quickSave();
      }
      break;
    case 6:
      if (S(0) <= 1) {
        finishTyping();
        quickLoad();
      }
      break;
    case 7:
      if (S(0) == 0) openSaveLoadScreen(true);
      break;
    case 8:
      if (S(0) <= 1) {
        finishTyping();
        openSaveLoadScreen(false);
      }
      break;
    case 9:
      if (S(0) <= 2) openConfigScreen();
      break;
    case 10: replayVoice(); break;
    case 11:
    case 13:
    case 14:
    case 15: showTitleConfirm(S(1) == 2); break;
    case 12:
      finishTyping();
      openExtraScreen();
      break;
    case 16: showPanic(); break;
    default: break;
  }
}

}  // namespace velt::text
