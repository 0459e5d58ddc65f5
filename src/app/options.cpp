// Parsing of the player's command line.
#include "app/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velt::app {

const char* usageText() {
  return "usage: velt [GAMEDIR] [--headless] [--frames N] [--input FILE] [--audio-out FILE.wav]\n"
         "            [--config-dir DIR] [--frame-ms N] [--fast] [--display WxH@HZ]\n"
         "            [--dump-vars V0-V99,F0-F9] [--scramble-key KEY]\n";
}

namespace {
bool toInt(const char* s, int& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end) return false;
  out = static_cast<int>(v);
  return true;
}
}  // namespace

int parseOptions(int argc, char** argv, PlayerOptions& o, std::string& why) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char*& v) {
      if (i + 1 >= argc) {
        why = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (a == "--help" || a == "-h") {
      return 1;
    } else if (a == "--headless") {
      o.kit.headless = true;
    } else if (a == "--fast") {
      o.kit.fast = true;
    } else if (a == "--frames") {
      if (!value(v) || !toInt(v, o.kit.frames) || o.kit.frames < 0) return why.empty() ? (why = "--frames needs a count", 2) : 2;
    } else if (a == "--frame-ms") {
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
