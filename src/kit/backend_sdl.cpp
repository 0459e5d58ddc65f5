// The sdl backend: a real window with our own menu strip, the wall clock, SDL events.
//
// The game screen is the back buffer, streamed into one texture when it changed and scaled
// to the window with letterboxing (at the drawable's pixels on HiDPI screens). A frame equal
// to the one on screen is not uploaded or presented: a player waiting for a click costs
// almost nothing. SDL has no native menu bar, so the strip is drawn here: a row of top-level
// items above the game screen (mouse y is negative over it) with drop-downs, redrawn only
// when it changes. Alt+Enter and F11 ask the engine for full screen, F12 takes a screenshot;
// game controllers come through Gamepads. A windowed run can read an input file too, whose
// lines become SDL events (tests of the real window).
#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kit/desktop.h"
#include "kit/encoding.h"
#include "kit/gamepad_sdl.h"
#include "kit/kit_local.h"
#include "kit/log.h"

namespace velt::kit {
namespace {

// The OpenGL driver's name when the renderer just made is an OpenGL one (its context is
// current then), else empty.
std::string glRendererName() {
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  if (!context) return "";
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

bool isSoftwareGl(const std::string& glRenderer) {
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (glRenderer.find(soft) != std::string::npos) return true;
  return false;
}

constexpr int kStrip = 24;         // menu strip height in window pixels
constexpr int kItemPad = 12;
constexpr uint32_t kStripBg = 0xFFE8E8E8u, kStripFg = 0xFF000000u, kStripGrey = 0xFF9A9A9Au,
                   kStripHot = 0xFFC8D8F0u;

// DirectInput scan codes by SDL scancode (the keys the engine and scripts look at, and the
// rest of a US keyboard's main block, so whole-keyboard reads see them).
int directInputCode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return 2 + (sc - SDL_SCANCODE_1);
  switch (sc) {
    case SDL_SCANCODE_0: return 11;
    case SDL_SCANCODE_ESCAPE: return 1;
    case SDL_SCANCODE_MINUS: return 12;
    case SDL_SCANCODE_EQUALS: return 13;
    case SDL_SCANCODE_BACKSPACE: return 14;
    case SDL_SCANCODE_TAB: return 15;
    case SDL_SCANCODE_RETURN: return 28;
    case SDL_SCANCODE_LCTRL: return 29;
    case SDL_SCANCODE_LSHIFT: return 42;
    case SDL_SCANCODE_RSHIFT: return 54;
    case SDL_SCANCODE_LALT: return 56;
    case SDL_SCANCODE_SPACE: return 57;
    case SDL_SCANCODE_KP_ENTER: return 156;
    case SDL_SCANCODE_RCTRL: return 157;
    case SDL_SCANCODE_HOME: return 199;
    case SDL_SCANCODE_UP: return 200;
    case SDL_SCANCODE_PAGEUP: return 201;
    case SDL_SCANCODE_LEFT: return 203;
    case SDL_SCANCODE_RIGHT: return 205;
    case SDL_SCANCODE_END: return 207;
    case SDL_SCANCODE_DOWN: return 208;
    case SDL_SCANCODE_PAGEDOWN: return 209;
    case SDL_SCANCODE_INSERT: return 210;
    case SDL_SCANCODE_DELETE: return 211;
    default: break;
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return 59 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    char name[2] = {static_cast<char>('A' + (sc - SDL_SCANCODE_A)), 0};
    return keyCodeFromName(name);
  }
  return -1;
}

// A small text renderer for the menu strip: the first Japanese sans face fontconfig offers.
class StripFont {
 public:
  ~StripFont() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  bool ready() {
    if (tried_) return face_ != nullptr;
    tried_ = true;
    if (FT_Init_FreeType(&lib_) != 0) return false;
    std::string path = findFace();
    if (path.empty() || FT_New_Face(lib_, path.c_str(), 0, &face_) != 0) {
      face_ = nullptr;
      return false;
    }
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px_));
    return true;
  }
  void setPixelSize(int px) {
    if (px == px_) return;
    px_ = px;
    if (face_) FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px_));
  }
  // Draws UTF-8 text with its baseline at y into the surface; returns the advance width.
  int draw(Surface* dst, int x, int y, const std::string& utf8, uint32_t colour) {
    if (!ready()) return static_cast<int>(utf8.size()) * 7;
    int pen = x;
    for (char32_t cp : decode(utf8)) {
      if (FT_Load_Char(face_, cp, FT_LOAD_RENDER) != 0) continue;
      FT_GlyphSlot g = face_->glyph;
      if (dst) blit(dst, pen + g->bitmap_left, y - g->bitmap_top, g->bitmap, colour);
      pen += static_cast<int>(g->advance.x >> 6);
    }
    return pen - x;
  }

 private:
  static std::vector<char32_t> decode(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
      for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
      out.push_back(cp);
      i += n;
    }
    return out;
  }
  static void blit(Surface* dst, int x, int y, const FT_Bitmap& bm, uint32_t colour) {
    for (unsigned r = 0; r < bm.rows; ++r) {
      int yy = y + static_cast<int>(r);
      if (yy < 0 || yy >= dst->height) continue;
      for (unsigned c = 0; c < bm.width; ++c) {
        int xx = x + static_cast<int>(c);
        if (xx < 0 || xx >= dst->width) continue;
        uint32_t a = bm.buffer[r * bm.pitch + c];
        uint32_t& d = dst->row(yy)[xx];
        uint32_t out = 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) {
          uint32_t s = (colour >> sh) & 0xFF, t = (d >> sh) & 0xFF;
          out |= ((s * a + t * (255 - a)) / 255) << sh;
        }
        d = out;
      }
    }
  }
  static std::string findFace() {
    if (!FcInit()) return "";
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    std::string path;
    FcChar8* file = nullptr;
    if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(pat);
    return path;
  }
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  int px_ = 14;
  bool tried_ = false;
};

// One line of a windowed run's input file.
struct InputLine {
  int frame;
  std::string cmd, args;
};

class SdlBackend : public Backend {
 public:
  ~SdlBackend() override { shutdown(); }

  int init() override {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      logLine(kLogError, std::string("no usable display (") + SDL_GetError() +
                             "): start velt inside a desktop session (DISPLAY or WAYLAND_DISPLAY set), or use "
                             "--headless for checks");
      return -1;
    }
    // SDL falls back to drivers that show nothing; a player nobody can see would run for ever.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
      logLine(kLogError, std::string("no usable display: SDL chose its invisible \"") + driver +
                             "\" video driver: start velt inside a desktop session (DISPLAY or WAYLAND_DISPLAY set, "
                             "SDL_VIDEODRIVER unset), or use --headless for checks");
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      return -1;
    }
    logLine(kLogInfo, std::string("display: SDL video driver ") + (driver ? driver : "?"));
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    gameW_ = screenWidth();
    gameH_ = screenHeight();
    int w = static_cast<int>(std::lround(gameW_ * scale_));
    int h = static_cast<int>(std::lround(gameH_ * scale_));
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | (resizable_ ? SDL_WINDOW_RESIZABLE : 0);
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h + kStrip, flags);
    if (!window_) {
      std::fprintf(stderr, "velt: cannot open the window: %s\n", SDL_GetError());
      return -1;
    }
    setIcon();
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
      // An OpenGL driver that renders on the processor (Mesa's llvmpipe, in virtual machines
      // and remote sessions) spends far more on each frame than SDL's own software renderer,
      // which copies the picture and hands it to the display: take that one instead.
      const std::string gl = glRendererName();
      if (isSoftwareGl(gl)) {
        SDL_DestroyRenderer(renderer_);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        logLine(kLogInfo, "display: OpenGL renders on the processor (" + gl + "): SDL's software renderer draws instead");
      }
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return -1;
    SDL_RendererInfo info;
    vsync_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    softwareRenderer_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, gameW_, gameH_);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    // The input method only while a text field is open: in play its keys are the game's.
    SDL_StopTextInput();
    lastPresent_ = SDL_GetTicks64();
    if (!texture_) return -1;
    if (options().integerScale) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    gamepads_.moveTo = [this](int x, int y) { pointerTo(x, y); };
    gamepads_.where = [](int& x, int& y) { x = input.mouseX, y = input.mouseY; };
    gamepads_.size = [this](int& w, int& h) { w = gameW_, h = gameH_; };
    gamepads_.start();
    loadInput();
    awaitFocus();
    applyInput(0);
    return 0;
  }

  void shutdown() override {
    gamepads_.closeAll();
    for (SDL_Joystick* j : virtualPads_) SDL_JoystickClose(j);
    virtualPads_.clear();
    if (stripTex_) SDL_DestroyTexture(stripTex_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    stripTex_ = nullptr;
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
  }

  int processMessages() override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (gamepads_.handle(e)) continue;
      switch (e.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          if (e.type == SDL_KEYDOWN && displayKey(e.key)) break;
          if (!e.key.repeat) keyEvent(directInputCode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
          break;
        }
        case SDL_TEXTINPUT: textEntryInput(e.text.text); break;
        case SDL_TEXTEDITING: textEntryComposing(e.edit.text); break;
        case SDL_MOUSEMOTION: mouseTo(e.motion.x, e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN: {
          mouseTo(e.button.x, e.button.y);
          const double r = pixelRatio();
          if (stripClick(static_cast<int>(e.button.x * r), static_cast<int>(e.button.y * r), e.button.button)) break;
          buttonEvent(buttonBit(e.button.button), true);
          break;
        }
        case SDL_MOUSEBUTTONUP: buttonEvent(buttonBit(e.button.button), false); break;
        case SDL_MOUSEWHEEL: input.wheel = std::clamp(input.wheel + std::clamp(e.wheel.y, -kMaxWheel, kMaxWheel), -kMaxWheel, kMaxWheel); break;
        case SDL_DROPFILE:
          if (e.drop.file) {
            input.dropped.push_back(e.drop.file);
            SDL_free(e.drop.file);
          }
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) input.active = true;
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.active = false;
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && windowed_ && !maximised_) userResized();
          stale_ = true;  // exposed, resized, restored...: draw the frame again
          break;
        default: break;
      }
    }
    gamepads_.tick(SDL_GetTicks64());
    if (options().frames >= 0 && frame_ >= options().frames) return -1;
    return quit_ ? -1 : 0;
  }

  void present() override {
    Surface* bb = rawSurface(kBackBuffer);
    if (!renderer_ || !bb) return;
    runOutput(frame_);
    if (screenshot_) {
      screenshot_ = false;
      std::string why;
      std::string path = saveScreenshot(*bb, title_, options().screenshotDir, &why);
      if (path.empty())
        logLine(kLogError, why);
      else
        logLine(kLogInfo, "screenshot: " + path);
    }
    int ww, wh;
    SDL_GetRendererOutputSize(renderer_, &ww, &wh);
    int strip = stripShown() ? stripHeight() : 0;
    const std::string stripKey = strip ? stripState(ww) : "";
    // The back buffer's version says when it was not written since; else compare.
    const bool layoutSame = !stale_ && ww == lastW_ && wh == lastH_ && stripKey == lastStrip_ &&
                            shown_.size() == bb->pixels.size();
    const bool unwritten = bb->version == shownVersion_;
    const uint64_t shownVersion = shownVersion_;
    shownVersion_ = bb->version;
    PartPresent part = kPartNotTaken;
    if (layoutSame && !unwritten) part = presentChangedPart(*bb, shownVersion);
    if (part == kPartPresented) {
      waitOutFrame();
      lastPresent_ = SDL_GetTicks64();
      nextFrame();
      return;
    }
    const bool same = layoutSame && (part == kPartIdentical || unwritten ||
                                     std::memcmp(shown_.data(), bb->pixels.data(), shown_.size() * 4) == 0);
    if (same) {
      // Nothing changed on screen: no upload, no present; wait out the period, waking early
      // for input.
      uint64_t next = lastPresent_ + 16, now = SDL_GetTicks64();
      if (now < next) SDL_WaitEventTimeout(nullptr, static_cast<int>(next - now));
      lastPresent_ = std::max(next, now);
      nextFrame();
      return;
    }
    stale_ = false;
    lastW_ = ww;
    lastH_ = wh;
    shown_ = bb->pixels;
    SDL_UpdateTexture(texture_, nullptr, bb->pixels.data(), bb->width * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (strip && stripKey != lastStrip_) drawStrip(ww);
    lastStrip_ = stripKey;
    game_ = fitRect(ww, wh - strip, strip);
    SDL_RenderCopy(renderer_, texture_, nullptr, &game_);
    if (strip && stripTex_) SDL_RenderCopy(renderer_, stripTex_, nullptr, &stripRect_);
    SDL_RenderPresent(renderer_);
    waitOutFrame();
    lastPresent_ = SDL_GetTicks64();
    nextFrame();
  }

  void waitOutFrame() {
    if (vsync_) return;
    // No vertical sync offered: wait out the rest of the 1/60 s period ourselves.
    uint64_t next = lastPresent_ + 16;
    uint64_t now = SDL_GetTicks64();
    if (now < next) SDL_Delay(static_cast<Uint32>(next - now));
  }

  // With SDL's software renderer at one window pixel per game pixel, a frame that differs
  // from the one on screen in a small part (the click-wait mark, a button under the
  // pointer) is copied into the window's own pixels and only that rectangle is sent to the
  // display, instead of copying, blitting and sending the whole window. False when this
  // frame must take the renderer's way.
  enum PartPresent { kPartNotTaken, kPartPresented, kPartIdentical };
  PartPresent presentChangedPart(const Surface& bb, uint64_t shownVersion) {
    if (!softwareRenderer_ || game_.w != bb.width || game_.h != bb.height) return kPartNotTaken;
    SDL_Surface* ws = SDL_GetWindowSurface(window_);
    if (!ws || !ws->pixels || ws->format->BytesPerPixel != 4 || ws->format->Rmask != 0x00FF0000u ||
        ws->format->Gmask != 0x0000FF00u || ws->format->Bmask != 0x000000FFu || game_.x < 0 || game_.y < 0 ||
        game_.x + game_.w > ws->w || game_.y + game_.h > ws->h)
      return kPartNotTaken;
    const int w = bb.width, h = bb.height;
    ChangedRect c;
    // Where the kit knows what the frames since the one on screen wrote, only that part is
    // compared.
    ChangedRect within;
    if (backBufferChangesSince(shownVersion, within)) {
      if (within.w <= 0 || within.h <= 0) return kPartIdentical;
      const size_t at = static_cast<size_t>(within.y) * w + within.x;
      if (!changedRect(shown_.data() + at, bb.pixels.data() + at, within.w, within.h, w, c)) return kPartIdentical;
      c.x += within.x;
      c.y += within.y;
    } else if (!changedRect(shown_.data(), bb.pixels.data(), w, h, c)) {
      return kPartIdentical;
    }
    const int left = c.x, top = c.y, right = c.x + c.w - 1, bottom = c.y + c.h - 1;
    // A change over most of the screen goes the ordinary way (one blit is as cheap).
    if (static_cast<int64_t>(right - left + 1) * (bottom - top + 1) * 4 > static_cast<int64_t>(w) * h)
      return kPartNotTaken;
    if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return kPartNotTaken;
    const size_t spanBytes = static_cast<size_t>(right - left + 1) * 4;
    for (int y = top; y <= bottom; ++y) {
      const uint32_t* src = bb.row(y) + left;
      std::memcpy(shown_.data() + static_cast<size_t>(y) * w + left, src, spanBytes);
      auto* dst = static_cast<uint8_t*>(ws->pixels) + static_cast<size_t>(game_.y + y) * ws->pitch +
                  static_cast<size_t>(game_.x + left) * 4;
      std::memcpy(dst, src, spanBytes);
    }
    if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
    // The renderer's texture follows, for the next frame the renderer draws whole.
    const SDL_Rect part{left, top, right - left + 1, bottom - top + 1};
    SDL_UpdateTexture(texture_, &part, bb.row(top) + left, w * 4);
    const SDL_Rect onScreen{game_.x + left, game_.y + top, part.w, part.h};
    return SDL_UpdateWindowSurfaceRects(window_, &onScreen, 1) == 0 ? kPartPresented : kPartNotTaken;
  }

  int64_t clockMs() override { return static_cast<int64_t>(SDL_GetTicks64()); }
  void sleepMs(int ms) override { SDL_Delay(ms > 0 ? ms : 0); }

  void setWindowTitle(const std::string& title) override {
    title_ = title;
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
  }
  void setWindowScale(double scale) override {
    scale_ = scale > 0 ? scale : 1.0;
    if (window_ && windowed_ && !maximised_) {
      applying_ = true;
      // A window the window manager maximised ignores a new size (and SDL would believe it):
      // give it back its normal state first.
      if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) {
        SDL_RestoreWindow(window_);
        SDL_PumpEvents();
      }
      SDL_SetWindowSize(window_, static_cast<int>(std::lround(gameW_ * scale_)),
                        static_cast<int>(std::lround(gameH_ * scale_)) + (stripShown() ? kStrip : 0));
      applying_ = false;
      stale_ = true;
    }
  }
  double windowScale() override { return scale_; }
  void setWindowSizing(bool allowed) override {
    resizable_ = allowed;
    if (window_) SDL_SetWindowResizable(window_, allowed ? SDL_TRUE : SDL_FALSE);
  }
  void setWindowedMode(bool windowed) override {
    if (windowed == windowed_) return;
    windowed_ = windowed;
    stale_ = true;
    if (!window_) return;
    applying_ = true;
    SDL_SetWindowFullscreen(window_, windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    applying_ = false;
  }
  void setMaximised(bool maximised) override {
    if (maximised == maximised_) return;
    maximised_ = maximised;
    if (!window_) return;
    applying_ = true;
    if (maximised) {
      // A borderless window over the work area; done by hand so it also works where no
      // window manager answers a maximise request.
      SDL_GetWindowPosition(window_, &savedX_, &savedY_);
      SDL_GetWindowSize(window_, &savedW_, &savedH_);
      SDL_Rect r;
      int display = SDL_GetWindowDisplayIndex(window_);
      SDL_SetWindowBordered(window_, SDL_FALSE);
      if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &r) == 0) {
        SDL_SetWindowPosition(window_, r.x, r.y);
        SDL_SetWindowSize(window_, r.w, r.h);
      } else {
        SDL_MaximizeWindow(window_);
      }
    } else {
      SDL_SetWindowBordered(window_, SDL_TRUE);
      SDL_RestoreWindow(window_);
      SDL_SetWindowSize(window_, savedW_, savedH_);
      SDL_SetWindowPosition(window_, savedX_, savedY_);
    }
    applying_ = false;
  }
  void messageBox(const std::string& textIn, const std::string& title) override {
    const std::string text = localTextUtf8(textIn);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.empty() ? "velt" : title.c_str(), text.c_str(),
                                 window_) != 0)
      std::fprintf(stderr, "velt: %s\n", text.c_str());
  }
  void displayInfo(int& workW, int& workH, int& hz) override {
    if (options().displaySet) {
      Backend::displayInfo(workW, workH, hz);
      return;
    }
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Rect r;
    int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &r) == 0) {
      workW = r.w;
      workH = r.h;
    } else {
      Backend::displayInfo(workW, workH, hz);
    }
    SDL_DisplayMode mode;
    hz = (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
             ? mode.refresh_rate
             : 60;
  }

 private:
  // Keys held while the player starts (Shift leaves full screen) reach SDL only once the new
  // window has the keyboard: SDL then reads the keys already down. Wait a moment for that.
  void awaitFocus() {
    const uint64_t until = SDL_GetTicks64() + 300;
    while (SDL_GetTicks64() < until) {
      processMessages();
      if (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) break;
      SDL_Delay(5);
    }
    processMessages();
    // Modifier state as SDL knows it, in case the keys came before any event of ours.
    const SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_LSHIFT) keyEvent(directInputCode(SDL_SCANCODE_LSHIFT), true);
    if (mod & KMOD_RSHIFT) keyEvent(directInputCode(SDL_SCANCODE_RSHIFT), true);
  }

  // Our own window icon: a white "V" on deep blue.
  void setIcon() {
    constexpr int kSize = 32;
    std::vector<uint32_t> px(kSize * kSize, 0xFF1F3A6Eu);
    for (int y = 6; y < 26; ++y) {
      int half = (y - 6) * 10 / 20;  // the two strokes meet at the bottom
      for (int w = -2; w <= 2; ++w) {
        px[static_cast<size_t>(y * kSize + 6 + half + w)] = 0xFFFFFFFFu;
        px[static_cast<size_t>(y * kSize + 25 - half + w)] = 0xFFFFFFFFu;
      }
    }
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), kSize, kSize, 32, kSize * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }

  static int buttonBit(int b) { return b == SDL_BUTTON_LEFT ? 1 : b == SDL_BUTTON_RIGHT ? 2 : b == SDL_BUTTON_MIDDLE ? 4 : 0; }
  bool stripShown() const { return windowed_ && !menu.empty(); }

  // Drawable pixels per window unit (2 on a HiDPI screen, 1 elsewhere).
  double pixelRatio() const {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &dw, &dh);
    return ww > 0 && dw > 0 ? static_cast<double>(dw) / ww : 1.0;
  }
  int stripHeight() const { return static_cast<int>(std::lround(kStrip * pixelRatio())); }

  // Alt+Enter and F11 switch full screen (through the engine's screen-mode routine), F12
  // takes a screenshot of the next presented frame.
  bool displayKey(const SDL_KeyboardEvent& k) {
    const SDL_Scancode sc = k.keysym.scancode;
    if (k.repeat) return sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12 ||
                         ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (k.keysym.mod & KMOD_ALT));
    if (sc == SDL_SCANCODE_F11 || ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (k.keysym.mod & KMOD_ALT))) {
      requestFullScreenToggle();
      return true;
    }
    if (sc == SDL_SCANCODE_F12) {
      screenshot_ = true;
      return true;
    }
    return false;
  }

  SDL_Rect fitRect(int w, int h, int top) const {
    // Keep the game's aspect; the rest of the window is black. With integer scaling, the
    // largest whole multiple that fits, when at least one does.
    double s = std::min(static_cast<double>(w) / gameW_, static_cast<double>(h) / gameH_);
    if (options().integerScale && s >= 1.0) s = std::floor(s);
    int rw = static_cast<int>(std::lround(gameW_ * s)), rh = static_cast<int>(std::lround(gameH_ * s));
    return SDL_Rect{(w - rw) / 2, top + (h - rh) / 2, rw, rh};
  }

  void warpMouse(int x, int y) override {
    if (!window_ || game_.w <= 0 || game_.h <= 0) return;
    const double r = pixelRatio();
    const int wx = static_cast<int>(std::lround((game_.x + (x + 0.5) * game_.w / gameW_) / r));
    const int wy = static_cast<int>(std::lround((game_.y + (y + 0.5) * game_.h / gameH_) / r));
    SDL_WarpMouseInWindow(window_, wx, wy);
  }

  void textInput(bool on, int x, int y) override {
    if (!on) {
      SDL_StopTextInput();
      return;
    }
    // The input method's candidate list opens beside the field.
    if (window_ && game_.w > 0 && game_.h > 0) {
      const double r = pixelRatio();
      SDL_Rect rect{static_cast<int>((game_.x + x * game_.w / gameW_) / r),
                    static_cast<int>((game_.y + y * game_.h / gameH_) / r), 200, 24};
      SDL_SetTextInputRect(&rect);
    }
    SDL_StartTextInput();
  }

  // The gamepad's pointer: game pixels, with the system pointer following it.
  void pointerTo(int x, int y) {
    input.mouseX = x;
    input.mouseY = y;
    if (game_.w <= 0 || game_.h <= 0 || !window_) return;
    const double r = pixelRatio();
    SDL_WarpMouseInWindow(window_, static_cast<int>((game_.x + (x + 0.5) * game_.w / gameW_) / r),
                          static_cast<int>((game_.y + (y + 0.5) * game_.h / gameH_) / r));
  }

  void mouseTo(int wxIn, int wyIn) {
    // Window units to drawable pixels, where the strip and the game picture are laid out.
    const double r = pixelRatio();
    const int wx = static_cast<int>(wxIn * r), wy = static_cast<int>(wyIn * r);
    int strip = stripShown() ? stripHeight() : 0;
    if (wy < strip) {
      input.mouseY = wy - strip;  // negative over the strip
      input.mouseX = wx;
      hotX_ = wx;
      return;
    }
    hotX_ = -1;
    if (game_.w <= 0 || game_.h <= 0) return;
    input.mouseX = static_cast<int>(std::floor((wx - game_.x) * static_cast<double>(gameW_) / game_.w));
    input.mouseY = static_cast<int>(std::floor((wy - game_.y) * static_cast<double>(gameH_) / game_.h));
  }

  void userResized() {
    if (applying_) return;
    int w, h;
    SDL_GetWindowSize(window_, &w, &h);
    int strip = stripShown() ? kStrip : 0;
    scale_ = static_cast<double>(h - strip) / gameH_;
  }

  // Top-level item positions along the strip. Measuring the labels runs the font, so the
  // positions are kept until the items or the pixel ratio change (asked every frame).
  std::vector<std::pair<int, int>> layout() {
    std::string key = std::to_string(pixelRatio()) + "\n";
    for (const auto& m : menu) key += m.label + "\t" + m.parent + "\n";
    if (key == layoutKey_) return layout_;
    layoutKey_ = std::move(key);
    layout_ = measureLayout();
    return layout_;
  }
  std::vector<std::pair<int, int>> measureLayout() {
    std::vector<std::pair<int, int>> pos;
    font_.setPixelSize(static_cast<int>(std::lround(14 * pixelRatio())));
    int x = 4;
    for (const auto& m : menu) {
      if (!m.parent.empty()) {
        pos.emplace_back(-1, -1);
        continue;
      }
      int w = font_.draw(nullptr, 0, 0, localTextUtf8(toUtf8(m.label)), 0) + 2 * static_cast<int>(kItemPad * pixelRatio());
      pos.emplace_back(x, w);
      x += w;
    }
    return pos;
  }

  bool hasChildren(const std::string& label) const {
    for (const auto& c : menu)
      if (c.parent == label) return true;
    return false;
  }

  // A click on the strip or an open drop-down; true when the strip took it.
  bool stripClick(int wx, int wy, int button) {
    int strip = stripShown() ? stripHeight() : 0;
    const int row = strip, dropW = static_cast<int>(180 * pixelRatio());
    auto pos = layout();
    if (!open_.empty()) {
      // Drop-down rows lie under their parent, kStrip high each.
      int px = 0;
      for (size_t i = 0; i < menu.size(); ++i)
        if (menu[i].label == open_) px = pos[i].first;
      int n = 0;
      for (auto& c : menu) {
        if (c.parent != open_) continue;
        int y0 = strip + n * row;
        if (wx >= px && wx < px + dropW && wy >= y0 && wy < y0 + row) {
          if (c.enabled) c.chosen = true;
          open_.clear();
          return true;
        }
        ++n;
      }
      open_.clear();
      if (wy >= strip) return true;  // a click outside closes the drop-down only
    }
    if (wy >= strip || button != SDL_BUTTON_LEFT) return wy < strip;
    for (size_t i = 0; i < menu.size(); ++i) {
      if (pos[i].first < 0 || wx < pos[i].first || wx >= pos[i].first + pos[i].second) continue;
      MenuItem& m = menu[i];
      if (hasChildren(m.label))
        open_ = m.label;
      else if (m.enabled)
        m.chosen = true;
      return true;
    }
    return true;
  }

  // Everything the strip's picture depends on; the picture is redrawn when this changes.
  std::string stripState(int width) {
    std::string key = std::to_string(width) + "/" + std::to_string(stripHeight()) + "/" + open_ + "/";
    auto pos = layout();
    for (size_t i = 0; i < menu.size(); ++i) {
      const MenuItem& m = menu[i];
      const bool hot = pos[i].first >= 0 && hotX_ >= pos[i].first && hotX_ < pos[i].first + pos[i].second;
      key += m.label + (m.enabled ? "+" : "-") + (hot ? "*" : "") + "\n";
    }
    return key;
  }

  void drawStrip(int width) {
    auto pos = layout();
    const int kStrip = stripHeight(), kItemPad = static_cast<int>(std::lround(12 * pixelRatio()));
    const int dropW = static_cast<int>(180 * pixelRatio()), base = kStrip * 17 / 24;
    int rows = 0;
    for (const auto& c : menu) rows += !open_.empty() && c.parent == open_;
    int h = kStrip * (1 + rows);
    Surface s;
    s.width = width;
    s.height = h;
    s.pixels.assign(static_cast<size_t>(width) * h, 0);
    for (int y = 0; y < kStrip; ++y)
      for (int x = 0; x < width; ++x) s.row(y)[x] = kStripBg;
    int px = 0;
    for (size_t i = 0; i < menu.size(); ++i) {
      if (pos[i].first < 0) continue;
      const MenuItem& m = menu[i];
      if (m.label == open_ || (hotX_ >= pos[i].first && hotX_ < pos[i].first + pos[i].second)) {
        for (int y = 0; y < kStrip; ++y)
          for (int x = pos[i].first; x < std::min(width, pos[i].first + pos[i].second); ++x) s.row(y)[x] = kStripHot;
      }
      if (m.label == open_) px = pos[i].first;
      font_.draw(&s, pos[i].first + kItemPad, base, localTextUtf8(toUtf8(m.label)), m.enabled ? kStripFg : kStripGrey);
    }
    int row = 0;
    for (const auto& c : menu) {
      if (open_.empty() || c.parent != open_) continue;
      int y0 = kStrip * (1 + row);
      for (int y = y0; y < y0 + kStrip; ++y)
        for (int x = px; x < std::min(width, px + dropW); ++x) s.row(y)[x] = kStripBg;
      font_.draw(&s, px + kItemPad, y0 + base, localTextUtf8(toUtf8(c.label)), c.enabled ? kStripFg : kStripGrey);
      ++row;
    }
    if (stripTex_) SDL_DestroyTexture(stripTex_);
    stripTex_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, h);
    if (!stripTex_) return;
    SDL_SetTextureBlendMode(stripTex_, SDL_BLENDMODE_BLEND);
    SDL_UpdateTexture(stripTex_, nullptr, s.pixels.data(), width * 4);
    stripRect_ = SDL_Rect{0, 0, width, h};
  }

  // ---- a windowed run's input file: lines "FRAME COMMAND ARGS" turned into SDL events ----

  void loadInput() {
    const std::string& file = options().inputFile;
    if (file.empty()) return;
    std::ifstream in(fromLaunchDir(file));
    if (!in) {
      logLine(kLogError, file + ": cannot read the input file");
      return;
    }
    std::string raw;
    while (std::getline(in, raw)) {
      if (size_t hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
      std::istringstream ls(raw);
      InputLine l;
      if (!(ls >> l.frame >> l.cmd)) continue;
      std::getline(ls, l.args);
      size_t b = l.args.find_first_not_of(" \t");
      l.args = b == std::string::npos ? "" : l.args.substr(b, l.args.find_last_not_of(" \t\r") - b + 1);
      lines_.push_back(l);
    }
  }

  void nextFrame() {
    ++frame_;
    applyInput(frame_);
  }

  static bool isOutput(const std::string& cmd) { return cmd == "shot" || cmd == "dump" || cmd == "geometry"; }

  void runOutput(int f) {
    for (const InputLine& l : lines_) {
      if (l.frame != f || !isOutput(l.cmd)) continue;
      const std::string path = fromLaunchDir(l.args);
      if (l.cmd == "shot") {
        if (Surface* bb = rawSurface(kBackBuffer); !bb || !savePng(path, *bb))
          logLine(kLogError, "cannot write the frame to " + l.args);
      } else if (l.cmd == "geometry") {
        int ww, wh, dw, dh;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(renderer_, &dw, &dh);
        const Uint32 fl = SDL_GetWindowFlags(window_);
        std::ofstream(path) << "window " << ww << " " << wh << "\ndrawable " << dw << " " << dh << "\ngame "
                            << game_.x << " " << game_.y << " " << game_.w << " " << game_.h << "\nfullscreen "
                            << ((fl & SDL_WINDOW_FULLSCREEN) != 0) << "\nstrip " << (stripShown() ? 1 : 0)
                            << "\ncontrollers " << gamepads_.count() << "\npointer " << input.mouseX << " "
                            << input.mouseY << "\n";
      } else if (headlessHandler) {
        headlessHandler(l.cmd, path);
      }
    }
  }

  void pushKey(const std::string& spec, bool down) {
    // "F11", "Return", "Alt+Return", "Left Shift": modifiers before the last '+'.
    const size_t plus = spec.rfind('+');
    const std::string name = plus == std::string::npos ? spec : spec.substr(plus + 1);
    const std::string mods = plus == std::string::npos ? "" : spec.substr(0, plus);
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(window_);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_GetScancodeFromName(name.c_str());
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    if (mods.find("Alt") != std::string::npos) e.key.keysym.mod |= KMOD_LALT;
    if (mods.find("Ctrl") != std::string::npos) e.key.keysym.mod |= KMOD_LCTRL;
    if (mods.find("Shift") != std::string::npos) e.key.keysym.mod |= KMOD_LSHIFT;
    if (e.key.keysym.scancode == SDL_SCANCODE_UNKNOWN) {
      logLine(kLogError, "input: unknown key \"" + spec + "\"");
      return;
    }
    SDL_PushEvent(&e);
  }

  void padLine(const std::string& args) {
    std::istringstream a(args);
    std::string what, name;
    a >> what >> name;
    if (what == "attach") {
      SDL_VirtualJoystickDesc d{};
      d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
      d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
      d.naxes = SDL_CONTROLLER_AXIS_MAX;
      d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
      d.name = "velt virtual pad";
      const int index = SDL_JoystickAttachVirtualEx(&d);
      if (SDL_Joystick* j = index >= 0 ? SDL_JoystickOpen(index) : nullptr)
        virtualPads_.push_back(j);
      else
        logLine(kLogError, std::string("input: no virtual game controller: ") + SDL_GetError());
      return;
    }
    if (virtualPads_.empty()) return;
    SDL_Joystick* j = virtualPads_.back();
    if (what == "detach") {
      const SDL_JoystickID id = SDL_JoystickInstanceID(j);
      SDL_JoystickClose(j);
      virtualPads_.pop_back();
      for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    } else if (what == "down" || what == "up") {
      SDL_JoystickSetVirtualButton(j, SDL_GameControllerGetButtonFromString(name.c_str()), what == "down");
    } else if (what == "axis") {
      int v = 0;
      a >> v;
      SDL_JoystickSetVirtualAxis(j, SDL_GameControllerGetAxisFromString(name.c_str()), static_cast<Sint16>(v));
    }
  }

  void applyInput(int f) {
    for (const std::string& k : releaseKeys_) pushKey(k, false);
    releaseKeys_.clear();
    for (const InputLine& l : lines_) {
      if (l.frame != f || isOutput(l.cmd)) continue;
      if (l.cmd == "key") {
        pushKey(l.args, true);
        releaseKeys_.push_back(l.args);
      } else if (l.cmd == "pad") {
        padLine(l.args);
      } else if (l.cmd == "quit") {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
      } else if (headlessHandler) {
        headlessHandler(l.cmd, l.args);
      }
    }
  }

  std::vector<InputLine> lines_;
  std::vector<std::string> releaseKeys_;
  std::vector<SDL_Joystick*> virtualPads_;
  int frame_ = 0;
  Gamepads gamepads_;
  PixelVector shown_;  // the frame on screen
  std::string lastStrip_;
  int lastW_ = 0, lastH_ = 0;
  bool stale_ = true;
  bool screenshot_ = false;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* stripTex_ = nullptr;
  uint64_t shownVersion_ = 0;
  std::string layoutKey_;
  std::vector<std::pair<int, int>> layout_;
  SDL_Rect stripRect_{};
  SDL_Rect game_{};
  StripFont font_;
  std::string title_ = "velt";
  std::string open_;
  int hotX_ = -1;
  int gameW_ = 640, gameH_ = 480;
  double scale_ = 1.0;
  bool resizable_ = true;
  bool windowed_ = true;
  bool maximised_ = false;
  bool vsync_ = false;
  bool softwareRenderer_ = false;  // SDL's software renderer: the window's pixels are ours to write
  bool quit_ = false;
  bool applying_ = false;
  int savedX_ = 0, savedY_ = 0, savedW_ = 640, savedH_ = 480;
  uint64_t lastPresent_ = 0;
};

}  // namespace

std::unique_ptr<Backend> makeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace velt::kit
