// Internals of the platform layer shared between its files (never included by the engine).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace velt::kit {

// Live surfaces by handle (slot 0 is the back buffer) and the drawing state.
// Wiped only by deleteAllSurfaces / setGraphMode; never by the engine's resets.
struct SurfaceTable {
  std::vector<std::unique_ptr<Surface>> slots;
  int drawTarget = kBackBuffer;
  int areaX1 = 0, areaY1 = 0, areaX2 = 1 << 30, areaY2 = 1 << 30;  // clip, exclusive ends
  int blendMode = kBlendAlpha;
  int blendParam = 255;
  int brightR = 255, brightG = 255, brightB = 255;
  std::function<void()> restore;
  uint64_t versions = 0;  // the last version given out
};
extern SurfaceTable surfaces;

// The kit's own access: no change is assumed (reads, and draws that mark their target).
Surface* rawSurface(int handle);
inline void touch(Surface* s) {
  if (s) s->version = ++surfaces.versions;
}
// A frame being collected (beginFrame): before `handle` is read from outside the collected
// draws (0: the back buffer) or changed, the draws waiting for it are made.
void frameAccess(int handle);
void frameFlushAll();

// The smallest rectangle holding every pixel where two w x h pictures differ; false when
// they are the same.
struct ChangedRect {
  int x = 0, y = 0, w = 0, h = 0;
};
bool changedRect(const uint32_t* before, const uint32_t* after, int w, int h, ChangedRect& out);
// The same over w x h pixels of pictures whose rows are `stride` pixels apart.
bool changedRect(const uint32_t* before, const uint32_t* after, int w, int h, int stride, ChangedRect& out);

// True when every write to the back buffer since it had version `since` lies inside `within`
// (the frames made since, redrawn in part or whole, and nothing else); false when the kit
// cannot tell.
bool backBufferChangesSince(uint64_t since, ChangedRect& within);

// The part of the platform that differs between a real window and a headless run.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual int init() = 0;
  virtual void shutdown() = 0;
  virtual int processMessages() = 0;
  virtual void present() = 0;
  virtual void frameWorkDone() {}
  virtual int64_t clockMs() = 0;
  virtual void sleepMs(int ms) = 0;
  virtual void setWindowTitle(const std::string& title) {}
  virtual void setWindowScale(double scale) {}
  virtual double windowScale() = 0;
  virtual void setWindowSizing(bool allowed) {}
  virtual void setWindowedMode(bool windowed) {}
  virtual void setMaximised(bool maximised) {}
  virtual void warpMouse(int x, int y) {}  // game pixels
  // The desktop's input method on or off; x, y: where the typed text appears (game pixels).
  virtual void textInput(bool on, int x, int y) {}
  virtual void messageBox(const std::string& utf8Text, const std::string& utf8Title) = 0;
  // The desktop's work area and refresh rate (the headless one reports the options').
  virtual void displayInfo(int& workW, int& workH, int& hz);
};

Backend& backend();
std::unique_ptr<Backend> makeSdlBackend();
std::unique_ptr<Backend> makeHeadlessBackend();

// Input as the backends report it; read by the input calls of kit.h.
struct InputState {
  uint8_t keys[256] = {};
  int mouseX = 0, mouseY = 0;  // game pixels
  int buttons = 0;
  int wheel = 0;
  std::vector<std::string> dropped;
  bool active = true;
  // A tap shorter than a frame (press and release between two reads) must still be seen:
  // its release waits until the press has been read once.
  uint8_t unseenPress[256] = {};
  uint8_t deferredRelease[256] = {};
  int unseenButtons = 0;
  int deferredButtons = 0;
};
// Wheel notches held between two reads, either way: more is nonsense input, and the bound
// keeps every sum over it within an int.
constexpr int kMaxWheel = 1 << 20;
// The window system's key and button events, with short taps kept for one read.
void keyEvent(int code, bool down);
void buttonEvent(int bit, bool down);
extern InputState input;

// The text entry's side of the window system's events: committed text and the input
// method's composition (UTF-8), and key presses (true when the field took the key).
void textEntryInput(const std::string& utf8);
void textEntryComposing(const std::string& utf8);
bool textEntryKey(int code);

// The menu strip's items (drawn by the sdl backend, chosen by clicks or headless lines).
struct MenuItem {
  std::string label;   // CP932
  std::string parent;  // "" at top level
  bool enabled = true;
  bool chosen = false;
};
extern std::vector<MenuItem> menu;

// The working folder when the kit was configured: relative paths of the command line and of
// headless input files are taken from there.
const std::string& launchDir();
std::string fromLaunchDir(const std::string& path);

// Forgets the parsed settings file (configure: the settings folder may have changed).
void resetRegistryCache();

// Headless input lines addressed to the engine.
extern std::function<void(const std::string&, const std::string&)> headlessHandler;

}  // namespace velt::kit
