// The kit's front: options, backend selection, and the calls that pass to the backend.
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "kit/encoding.h"
#include "kit/font.h"
#include "kit/kit_local.h"

namespace velt::kit {
namespace {
// Set only by configure. The backend is made on first use.
Options opts;
std::unique_ptr<Backend> current;
std::string launchCwd;
}  // namespace

const std::string& launchDir() { return launchCwd; }

// Relative paths are joined to the folder current at configure time, so later directory changes do
// not move them. "save/a.dat" launched in /g gives "/g/save/a.dat".
std::string fromLaunchDir(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return launchCwd + "/" + path;
}

// Drops the backend and resets input, menu, headless handler and registry cache, so tests can
// configure again cleanly. If getcwd fails, the launch folder is ".".
void configure(const Options& options) {
  opts = options;
  char buf[4096];
  launchCwd = getcwd(buf, sizeof buf) ? buf : ".";
  current.reset();
  input = InputState{};
  menu.clear();
  headlessHandler = nullptr;
  resetRegistryCache();
}

const Options& options() { return opts; }
bool headless() { return opts.headless; }

// The backend kind follows the options in force at first use, so configure must come before any
// call that reaches it.
Backend& backend() {
  if (!current) current = opts.headless ? makeHeadlessBackend() : makeSdlBackend();
  return *current;
}

int init() { return backend().init(); }
// Shuts down a backend only if one exists; it never creates one just to shut it down.
void shutdown() {
  if (current) current->shutdown();
  soundShutdown();
  closeAllFonts();
  FcFini();  // fontconfig's caches, so leak checks see a clean exit
}
int processMessages() { return backend().processMessages(); }
void present() { backend().present(); }
void frameWorkDone() { backend().frameWorkDone(); }
int64_t clockMs() { return backend().clockMs(); }
void sleepMs(int ms) { backend().sleepMs(ms); }
void setWindowTitle(const std::string& title) { backend().setWindowTitle(toUtf8(title)); }
void setWindowIcon(int) {}  // the sdl backend sets our own icon at init
void setWindowScale(double scale) { backend().setWindowScale(scale); }
double windowScale() { return backend().windowScale(); }
void setWindowSizing(bool allowed) { backend().setWindowSizing(allowed); }
void setWindowedMode(bool windowed) { backend().setWindowedMode(windowed); }
void setMaximised(bool maximised) { backend().setMaximised(maximised); }
// Reports the work area and refresh rate that the options hold.
void Backend::displayInfo(int& workW, int& workH, int& hz) {
  workW = opts.displayWidth;
  workH = opts.displayHeight;
  hz = opts.displayHz;
}

// Each of these three queries fetches all three values and returns one of them.
int workAreaWidth() {
  int w, h, hz;
  backend().displayInfo(w, h, hz);
  return w;
}
int workAreaHeight() {
  int w, h, hz;
  backend().displayInfo(w, h, hz);
  return h;
}
int refreshRate() {
  int w, h, hz;
  backend().displayInfo(w, h, hz);
  return hz;
}

void messageBox(const std::string& text, const std::string& title) {
  backend().messageBox(toUtf8(text), toUtf8(title));
}

// Returns 0 for n <= 0 instead of dividing by zero.
int randomInt(int n) { return n > 0 ? std::rand() % n : 0; }

// ---- Movies come with their own work; until then nothing plays. ----
int openMovie(const std::string&) { return -1; }
// Until movies exist, playing fails with -1, the state is never 1 (playing), and there is no
// surface (-1).
int playMovie(int, bool, int) { return -1; }
void pauseMovie(int) {}
int movieState(int) { return 0; }
void seekMovie(int, int) {}
void setMovieVolume(int, int) {}
int movieSurface(int) { return -1; }
void deleteMovie(int) {}

}  // namespace velt::kit
