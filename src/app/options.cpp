// Parsing of the player's command line.
#include "app/options.h"

#include "velt_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velt::app {

// Nothing ties this text to parseOptions: an option added there needs its line here too. The exit
// statuses listed are the ones main returns.
const char* usageText() {
  return "usage: velt [GAMEDIR] [OPTIONS]\n"
         "Plays the game in GAMEDIR (default: the current folder).\n"
         "\n"
         "  -h, --help            this text\n"
         "  --version             the version\n"
         "  -v, --verbose         say what the player does, besides failures and reports\n"
         "  -q, --quiet           only failures on stderr (reports still go to the log)\n"
         "  --log FILE            write the log to FILE (default: a new file per run in\n"
         "                        $XDG_STATE_HOME/velt, the last 5 kept; headless: none)\n"
         "  --strict              exit with status 3 when the game reported any problem\n"
         "  --config-dir DIR      settings folder (default: $XDG_CONFIG_HOME/velt)\n"
         "  --scramble-key KEY    descrambling key of the game's scripts\n"
         "  --integer-scale       window: scale by whole multiples when one fits\n"
         "  --screenshot-dir DIR  where F12 writes (default: $XDG_PICTURES_DIR/velt)\n"
         "  --frames N            end after N frames\n"
         "  --input FILE          scripted input (\"FRAME COMMAND ARGS\" lines)\n"
         "checks without a window:\n"
         "  --headless            no window, no sound device, a virtual clock\n"
         "  --audio-out FILE.wav  the sound mix as WAV\n"
         "  --frame-ms N          virtual milliseconds per frame\n"
         "  --fast                do not wait between frames\n"
         "  --display WxH@HZ      the desktop size and refresh rate to report\n"
         "  --dump-vars RANGES    variables in dumps, e.g. V0-V99,F0-F9\n"
         "\n"
         "Exit status: 0 played, 1 the game could not start, 2 bad command line,\n"
         "3 --strict and something was reported.\n";
}

// VELT_VERSION is joined to the literals at compile time, so it has to expand to a string literal.
const char* versionText() { return "velt " VELT_VERSION "\n"; }

namespace {
// Strict decimal parse: strtol skips leading blanks and takes a sign, but anything left after the
// digits makes it fail.
bool toInt(const char* s, int& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  // `!*s` rejects the empty string and `*end` rejects trailing text, so "12" gives 12 while "12x",
  // "" and "12 " all fail.
  if (!*s || *end) return false;
  out = static_cast<int>(v);
  return true;
}
}  // namespace

// One pass from left to right in which a later option overwrites an earlier one, so "-v -q" leaves
// verbosity 0. The first bad argument ends the parse, and only its reason is kept in `why`.
int parseOptions(int argc, char** argv, PlayerOptions& o, std::string& why) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like, so "--log --strict" logs to a file named
    // "--strict". Only a missing next argument fails, and it sets `why` itself.
    auto value = [&](const char*& v) {
      if (i + 1 >= argc) {
        why = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    const char* v = nullptr;
    // The parse returns at once, so later arguments go unchecked: "velt --help --bogus" still
    // prints the usage.
    if (a == "--help" || a == "-h") {
      return 1;
    } else if (a == "--version") {
      return 3;
    } else if (a == "--verbose" || a == "-v") {
      o.verbosity = 2;
    } else if (a == "--quiet" || a == "-q") {
      o.verbosity = 0;
    } else if (a == "--integer-scale") {
      o.kit.integerScale = true;
    } else if (a == "--screenshot-dir") {
      if (!value(v)) return 2;
      o.kit.screenshotDir = v;
    } else if (a == "--strict") {
      o.strict = true;
    } else if (a == "--log") {
      if (!value(v)) return 2;
      o.logFile = v;
    } else if (a == "--headless") {
      o.kit.headless = true;
    } else if (a == "--fast") {
      o.kit.fast = true;
    } else if (a == "--frames") {
      // If value() failed, `why` already says "needs a value" and is kept. Otherwise a failed
      // parse or a count below 0 gets its own reason: "--frames -1" gives "--frames needs a
      // count".
      if (!value(v) || !toInt(v, o.kit.frames) || o.kit.frames < 0) return why.empty() ? (why = "--frames needs a count", 2) : 2;
    } else if (a == "--frame-ms") {
      // Zero is refused as well as negatives, because the virtual clock needs a positive step.
      if (!value(v) || !toInt(v, o.kit.frameMs) || o.kit.frameMs <= 0)
        return why.empty() ? (why = "--frame-ms needs a positive number", 2) : 2;
    } else if (a == "--input") {
      if (!value(v)) return 2;
      o.kit.inputFile = v;
    } else if (a == "--audio-out") {
      if (!value(v)) return 2;
      o.kit.audioOut = v;
    } else if (a == "--config-dir") {
      if (!value(v)) return 2;
      o.kit.configDir = v;
    } else if (a == "--dump-vars") {
      if (!value(v)) return 2;
      o.dumpVars = v;
    } else if (a == "--scramble-key") {
      if (!value(v)) return 2;
      o.scrambleKey = v;
    } else if (a == "--display") {
      if (!value(v)) return 2;
      int w = 0, h = 0, hz = 0, used = 0;
      // %n is not counted in the return value, so a result of 3 means all three numbers were read.
      // `used` is how far the scan got, and any text after it fails: "640x480@60" gives 640, 480
      // and 60, but "640x480@60hz" is refused.
      if (std::sscanf(v, "%dx%d@%d%n", &w, &h, &hz, &used) != 3 || v[used] || w <= 0 || h <= 0 || hz <= 0) {
        why = std::string("--display wants WIDTHxHEIGHT@HZ, not \"") + v + "\"";
        return 2;
      }
      o.kit.displayWidth = w;
      o.kit.displayHeight = h;
      o.kit.displayHz = hz;
      o.kit.displaySet = true;
    } else if (!a.empty() && a[0] == '-') {
      why = "unknown option " + a;
      return 2;
    } else if (o.gameDir.empty()) {
      o.gameDir = a;
    } else {
      why = "more than one game folder given";
      return 2;
    }
  }
  return 0;
}

}  // namespace velt::app
