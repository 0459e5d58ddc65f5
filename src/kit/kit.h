// The platform layer: every service the engine takes from the system, behind plain calls.
//
// Engine code includes only this header (and the small kit headers beside it), never a
// library header. Handles are ints, -1 means none. Texts crossing this interface are
// CP932 bytes, as everywhere inside the engine; the kit converts where a library wants UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/audio.h"

namespace velt::kit {

// ---------------------------------------------------------------------------------------
// Surfaces: pixel images and drawables.
//
// Both are CPU surfaces of 32-bit pixels: bytes B, G, R, A in memory, that is a uint32_t of
// 0xAARRGGBB on our little-endian targets; rows top-down, each row directly after the last
// (pitch = width). A pixel image is what the engine edits pixel by pixel; a drawable is a
// surface the screen can draw (made from a pixel image, or as a screen or a blend mask).
// They share one handle space. Handle 0 is the back buffer, made by setGraphMode.
// ---------------------------------------------------------------------------------------

// Pixel storage. Screen-sized surfaces are megabytes each: they are placed where the system
// can back them with large pages, so a new one costs a few page faults instead of hundreds.
void* allocatePixels(size_t bytes);
void freePixels(void* p, size_t bytes);
template <typename T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <typename U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(allocatePixels(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { freePixels(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const PixelAllocator<U>&) const noexcept { return true; }
};
using PixelVector = std::vector<uint32_t, PixelAllocator<uint32_t>>;

struct Surface {
  int width = 0;
  int height = 0;
  PixelVector pixels;  // width * height, 0xAARRGGBB
  bool isDrawable = false;
  bool isMask = false;
  uint64_t version = 0;  // the kit's own count of writes: changes whenever the pixels may have
  uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
  const uint32_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
};

constexpr int kBackBuffer = 0;

// Largest side we agree to allocate; anything bigger is a corrupt size, not a picture.
constexpr int kMaxSurfaceSide = 16384;
// Largest picture, in pixels, that any decoder or surface accepts: 16M pixels (64 MiB of
// 32-bit pixels, 4096 x 4096 or a 1280-pixel-wide scroll 13,000 pixels long). The games'
// pictures are screen-sized; a header that asks for more is a bomb, and refusing it from
// the header keeps a few hundred hostile bytes from costing gigabytes.
constexpr int64_t kMaxPicturePixels = int64_t{1} << 24;
// Is width x height a picture size we decode? (Both sides 1..kMaxSurfaceSide, and the
// product within kMaxPicturePixels.)
bool pictureSizeAllowed(int64_t width, int64_t height);

// A pixel image, all `fill` (default transparent black); -1 on a bad size.
int createImage(int width, int height, uint32_t fill = 0);
int makeDrawable(int image);                    // drawable holding a copy of a pixel image
int makeScreen(int width, int height, bool alpha);  // drawable to draw into (cleared)
int makeMask(int width, int height);            // blend mask: grey values in the blue byte
void deleteSurface(int handle);                 // no-op for -1, 0 or a freed handle
void deleteAllSurfaces();                       // all but the back buffer
// The pixels to read or change; nullptr when the handle is not valid. The kit takes every
// call as a change to come (see beginFrame).
Surface* surface(int handle);
bool surfaceSize(int handle, int& width, int& height);
int surfaceCount();                             // live surfaces, back buffer excluded (tests)
// Pixels of every surface made since the start (never reset): what making pictures has cost.
uint64_t pixelsMade();

// Restore of drawables after a device loss. Our surfaces live in main memory and are never
// lost, but the engine registers its restore routine and may be asked to run it.
void setRestoreCallback(std::function<void()> cb);
void runRestoreCallback();

// ---------------------------------------------------------------------------------------
// Drawing. All drawing goes to the current draw target (default: the back buffer), clipped
// to the draw area (default: the whole target).
//
// Blend: mode kBlendNone copies; kBlendAlpha blends with parameter p (0..255; values above
// clamp to 255). With `trans` the source pixel's alpha a is used, without it a = 255.
// The weight is w = a * p (0..65025); for each colour channel
//   out = (src * w + dst * (65025 - w) + 32512) / 65025
// so w = 65025 copies exactly and w = 0 leaves the destination exactly. Destination alpha
// is kept, except that kBlendNone without `trans` copies the source alpha too.
// Brightness (r, g, b, each 0..255, default 255) scales the source colour channels first:
//   c' = c * bright / 255 (rounded down).
// ---------------------------------------------------------------------------------------

enum BlendMode { kBlendNone = 0, kBlendAlpha = 1 };

void setDrawTarget(int handle);
int drawTarget();
void setDrawArea(int x1, int y1, int x2, int y2);  // clip rectangle, x2/y2 exclusive
void resetDrawArea();
void setBlendMode(int mode, int param);
void setBright(int r, int g, int b);
void resetDrawState();  // target back buffer, whole area, alpha 255, brightness 255

void clearDrawScreen();  // the target (within the draw area) to opaque black
// -> 0, or -1 when the handle is not valid.
int drawGraph(int x, int y, int handle, bool trans);
// Stretched to (x1, y1)-(x2, y2), x2/y2 exclusive; the rectangle may lie partly off screen.
int drawExtendGraph(int x1, int y1, int x2, int y2, int handle, bool trans);
// Part (sx, sy, w, h) of a picture at (dx, dy); flip mirrors it horizontally.
// -> -1 when w or h is not positive or the handle is not valid.
int drawRectGraph(int dx, int dy, int sx, int sy, int w, int h, int handle, bool trans, bool flip);
// Part of a picture stretched to (x1, y1)-(x2, y2).
int drawRectExtendGraph(int x1, int y1, int x2, int y2, int sx, int sy, int sw, int sh, int handle,
                        bool trans);
// Rotated by `angle` radians (clockwise on screen) and scaled by `scale` about its centre,
// which lands on (cx, cy).
int drawRotaGraph(double cx, double cy, double scale, double angle, int handle, bool trans,
                  bool flip = false);
// Through a blend mask: the mask value m at each covered pixel (mask drawn from the target's
// top-left, tiled when smaller) against border level L (0..255) and range R (1..255).
// As L rises from 0 to 255 the picture vanishes in order of mask values, lowest first, with
// a soft edge R levels wide (R = 1: hard edge). At L = 0 everything shows, at 255 nothing.
// Exactly: edge e = L * (255 + R) / 255; opacity
//   v = min(255, (clamp(m + R - e, 0, R) * ceil(255 * 65536 / R)) >> 16),
// so v = 255 for m >= e and 0 for m <= e - R. v scales the source alpha a (or 255 without
// `trans`) to (a * v + 127) / 255, and the pixel is blended as a transparent draw under the
// current blend state (destination alpha kept, also under kBlendNone).
int drawBlendGraph(int x, int y, int handle, bool trans, int mask, int borderLevel, int borderRange);
// Rectangle (x1, y1)-(x2, y2), x2/y2 exclusive; colour 0xAARRGGBB (alpha ignored; blended
// by the current blend mode). Not filled: a one-pixel outline.
void drawBox(int x1, int y1, int x2, int y2, uint32_t colour, bool filled);
// Copies the rectangle (x1, y1)-(x2, y2) of the draw target into `dest` at (0, 0).
int getDrawScreenGraph(int x1, int y1, int x2, int y2, int dest);
// Copies a whole surface's pixels into another of the same size (or its top-left part).
int copySurface(int dest, int src);

// A frame that draws what the last one drew makes no pixels. Between beginFrame() and
// endFrame() the draws into the back buffer are collected, not made; endFrame() makes them,
// unless they are the same draws with the same blend states, from the same unchanged
// pictures, as the frame before, and that frame began by covering the whole back buffer (a
// clear or a copy) and nothing has written the back buffer since: then it already holds
// their result. Anything that reads the back buffer or changes a picture a collected draw
// reads makes the collected draws at once, and that frame is drawn as it comes. -> false
// when the frame was left as it stood. Off while a draw log is set.
void beginFrame();
bool endFrame();

// While a log is set, clears, part draws and masked draws are written to it with the blend
// state they ran under, so a benchmark can replay a frame's draws with another renderer.
struct DrawRecord {
  enum Op { kClear, kPart, kMasked } op = kPart;
  int target = kBackBuffer, handle = -1, mask = -1;
  int dx = 0, dy = 0, sx = 0, sy = 0, w = 0, h = 0;  // kClear: the cleared rectangle
  bool trans = false;
  int blendMode = kBlendAlpha, blendParam = 255;
  int level = 0, range = 1;  // kMasked
};
void setDrawLog(std::vector<DrawRecord>* log);  // nullptr stops logging

// ---------------------------------------------------------------------------------------
// Window, graphics mode, presentation.
// ---------------------------------------------------------------------------------------

struct Options {
  bool headless = false;
  int frames = -1;           // headless: end after this many frames (-1: run until quit)
  std::string inputFile;     // headless: scripted input
  std::string audioOut;      // headless: the sound mix as WAV
  std::string configDir;     // settings folder (registry.ini); empty: $XDG_CONFIG_HOME/velt
  int frameMs = 16;          // headless: virtual milliseconds per frame
  bool fast = false;
  int displayWidth = 1920;   // desktop work area and refresh rate reported at start-up
  int displayHeight = 1040;  //   (the sdl backend reads the real ones unless --display)
  int displayHz = 60;
  bool displaySet = false;
  bool integerScale = false;  // window: whole multiples of the game size when one fits
  std::string screenshotDir;  // F12 pictures; empty: $XDG_PICTURES_DIR/velt
};

void configure(const Options& options);  // before anything else
const Options& options();
bool headless();

void setGraphMode(int width, int height);  // makes the back buffer
int screenWidth();
int screenHeight();
void setWindowSizing(bool allowed);
void setWindowScale(double scale);          // window magnification, both axes
double windowScale();                       // current one (changed by user resizes)
void setWindowedMode(bool windowed);        // false: full screen
void setMaximised(bool maximised);          // borderless window over the work area
void setWindowTitle(const std::string& title);
void setWindowIcon(int resourceId);
int workAreaWidth();
int workAreaHeight();
int refreshRate();

int init();      // 0, or -1 when the window cannot be made
void shutdown();
// -1 when the program must end (window closed, headless run over), else 0.
int processMessages();
void present();  // the back buffer to the window, waiting for the next vertical period
// Called by the engine when a frame's work is done, before it measures the frame's time.
// The headless clock counts a frame's work here when the frame is longer than 16 ms.
void frameWorkDone();

int64_t clockMs();
void sleepMs(int ms);

// ---------------------------------------------------------------------------------------
// The window menu: our own strip above the game screen (mouse y is negative over it).
// Items are named by their label; chosen() reports whether an item was chosen since the
// last time it was asked, and clears that.
// ---------------------------------------------------------------------------------------

void menuClear();
// Added at the end of its level, or before the item `before` when that exists.
void menuAdd(const std::string& label, const std::string& parent = "", const std::string& before = "");
void menuRemove(const std::string& label);
void menuEnable(const std::string& label, bool enabled);
bool menuHas(const std::string& label);
bool menuEnabled(const std::string& label);
bool menuChosen(const std::string& label);
std::vector<std::string> menuLabels();  // in order, children after their parent (tests)
void menuChoose(const std::string& label);  // as a click on it (headless input, tests)

// ---------------------------------------------------------------------------------------
// Input, by the original's key numbers (DirectInput scan codes).
// ---------------------------------------------------------------------------------------

enum Key {
  kKeyEsc = 1, kKeyBackspace = 14, kKeyTab = 15, kKeyW = 17, kKeyR = 19, kKeyEnter = 28, kKeyCtrl = 29,
  kKeyA = 30, kKeyS = 31, kKeyL = 38, kKeyShift = 42, kKeyRShift = 54, kKeySpace = 57,
  kKeyPadEnter = 156, kKeyRCtrl = 157, kKeyUp = 200, kKeyPgUp = 201, kKeyDown = 208,
  kKeyPgDn = 209,
};

bool keyHeld(int scanCode);
void readKeyboard(uint8_t state[256]);
void mousePosition(int& x, int& y);  // game pixels; y < 0 over the menu strip
void setMousePosition(int x, int y);  // the pointer onto a game pixel
int mouseButtons();                  // bit 1 left, 2 right, 4 middle
int takeWheel();                     // notches since the last call (positive: away from the user)
std::vector<std::string> takeDroppedFiles();
bool windowActive();
int keyCodeFromName(const std::string& name);  // "ESC", "ENTER", "A".. -> scan code, or -1

// Text entry: one line typed through the desktop's input method (a player's name). While
// the field is open, typed text and the input method's composition go to it; Enter ends it,
// Esc cancels it (when allowed) and Backspace takes back the last character. Keys the field
// takes do not reach the keyboard state. Texts are CP932; text that has no CP932 form is
// dropped, and the field keeps at most `maxBytes` bytes of whole characters.
// Headless input lines: "type TEXT" (UTF-8) types, "compose TEXT" sets the composition.
enum TextEntryState { kEntryClosed = -1, kEntryTyping = 0, kEntryEntered = 1, kEntryCancelled = 2 };
void openTextEntry(int maxBytes, bool cancelAllowed, int x, int y);  // x, y: where it is drawn
void closeTextEntry();
int textEntryState();
const std::string& textEntryText();         // what was typed so far
const std::string& textEntryComposition();  // what the input method is composing
void resetTextEntry();                      // empty again, typing

// Headless input lines that the kit does not handle itself ("choose", "dump") go here.
void setHeadlessCommandHandler(std::function<void(const std::string& cmd, const std::string& args)> h);
// Headless input lines the kit runs at present time ("shot", "dump") see the frame number.
int headlessFrame();

// ---------------------------------------------------------------------------------------
// Messages, registry, instance lock, files.
// ---------------------------------------------------------------------------------------

void messageBox(const std::string& text, const std::string& title = "");

// The registry as an INI file "registry.ini" in the settings folder: one section per key
// path and section, "[Software\Key\Section]". The file is read once and read again only
// when it changes on disk. A file that exists but cannot be read is never overwritten: its
// values read as their defaults and writes fail. Writes return false with a reason.
std::string regReadString(const std::string& key, const std::string& section,
                          const std::string& name, const std::string& def);
int regReadInt(const std::string& key, const std::string& section, const std::string& name, int def);
bool regWriteString(const std::string& key, const std::string& section, const std::string& name,
                    const std::string& value, std::string* why = nullptr);
bool regWriteInt(const std::string& key, const std::string& section, const std::string& name, int value,
                 std::string* why = nullptr);
// "" when the settings file is usable, else why it is not (it then stays untouched).
std::string registryProblem();
std::string registryPath();
// How often the file was parsed since configure (tests).
int registryLoads();
std::string settingsDir();

// Single instance: an advisory lock in the user's runtime folder ($XDG_RUNTIME_DIR/velt,
// else /tmp/velt-UID), one per `name` and game folder (by its real path), so different
// games run side by side. The folder must be the user's own and writable by nobody else.
// -> false with a reason when another player holds the lock or the folder is refused;
// `busy` tells which.
bool acquireInstanceLock(const std::string& name, const std::string& gameDir, std::string* why = nullptr,
                         bool* busy = nullptr);
void releaseInstanceLock();

std::string tempDir();  // the system's temporary folder, ending in '/'
bool changeDirectory(const std::string& path);  // the process's working folder
std::string currentDirectory();                 // "." when it cannot be read
std::string environment(const char* name);      // "" when unset
std::string userDataDir();                      // $XDG_DATA_HOME, or ~/.local/share
// The path of `name` inside `dir`, matched without regard to letter case; "" if none.
std::string findFileNoCase(const std::string& dir, const std::string& name);
bool isDirectory(const std::string& path);
bool makeDirectory(const std::string& path);  // with its parents
bool isWritableDirectory(const std::string& path);
bool isOpticalMedia(const std::string& path);  // on an iso9660 or udf file system

// Reading outside files. Only regular files are opened (a FIFO, device or folder in place of
// a data file would hang the player or feed it without end), and every read is bounded.
// Reasons are plain text naming no path; callers put the file name in front.
constexpr size_t kMaxReadFile = size_t{256} << 20;  // whole-file reads: no data file of ours is larger
// The whole file, refused when larger than `limit`.
bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string* why = nullptr,
              size_t limit = kMaxReadFile);
// At most the first `count` bytes (fewer when the file is shorter).
bool readFileHead(const std::string& path, std::vector<uint8_t>& out, size_t count, std::string* why = nullptr);

// A regular file opened for reading at given offsets.
class InFile {
 public:
  InFile() = default;
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;
  ~InFile() { close(); }
  bool open(const std::string& path, std::string* why = nullptr);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  uint64_t size() const { return size_; }
  // Exactly n bytes at `offset`; false (with a reason) on a short read or an error.
  bool readAt(uint64_t offset, void* data, size_t n, std::string* why = nullptr);

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// A regular file mapped into memory, copy-on-write: pages are read from disk when first
// touched, and writes to them stay private to this process. For large files of which a run
// touches a little (the glyph file). Our writers replace files by renaming a new one over
// them, so a mapped file never shrinks under its reader.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& o) noexcept { *this = std::move(o); }
  MappedFile& operator=(MappedFile&& o) noexcept;
  ~MappedFile() { close(); }
  bool open(const std::string& path, std::string* why = nullptr);  // an empty file maps to nothing
  void close();
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Writing files whole or not at all. The data goes to a new file with a short random name
// in the target's folder (created exclusively, never through a link planted there), is
// flushed to disk and renamed over the target, and the folder is flushed too. On any
// failure the old file stays as it was and the reason is given.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile() { discard(); }
  bool open(const std::string& path, std::string* why = nullptr);
  bool write(const void* data, size_t n);  // errors are kept for commit
  bool commit(std::string* why = nullptr);
  void discard();  // drops the temporary file; the target is untouched

 private:
  int fd_ = -1;
  std::string target_, temp_;
  std::string error_;
};
bool writeFile(const std::string& path, const void* data, size_t size, std::string* why = nullptr);
bool fileExists(const std::string& path);                          // a regular file
bool renameFile(const std::string& from, const std::string& to);  // reaches the disk
bool removeFile(const std::string& path);  // true when it is gone (or never was)

// PNG in and out (tests, tools, headless shots).
bool savePng(const std::string& path, const Surface& s, int x = 0, int y = 0, int w = -1, int h = -1,
             std::string* why = nullptr);
int loadPng(const std::string& path);  // pixel image, or -1

// ---------------------------------------------------------------------------------------
// Later subsystems' services. Shaped now, filled by their own work.
// ---------------------------------------------------------------------------------------

// Sound: kit/audio.h (included above).

// Movies: decoded into a drawable that is updated each frame.
int openMovie(const std::string& path);
int playMovie(int handle, bool loop, int positionMs);
void pauseMovie(int handle);
int movieState(int handle);  // 1 playing
void seekMovie(int handle, int positionMs);
void setMovieVolume(int handle, int volume);
int movieSurface(int handle);
void deleteMovie(int handle);

// Fonts.
struct FontInfo {
  std::string name;  // CP932
  int charset = 0;   // 128 for fonts that cover Japanese
};
std::vector<FontInfo> installedFonts();

int randomInt(int n);  // 0..n-1 from the C library generator (seeded by the engine)

}  // namespace velt::kit
