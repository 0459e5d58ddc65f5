// Movie files of the movie commands, their volume, and the ANIM command.
#include "movie/movie.h"

#include <cstdint>

#include "core/report.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "script/interpreter.h"
#include "sound/sound.h"

namespace velt::movie {

using namespace velt::core;

int movieVolume() { return sound::movieVolume(); }

// For example "!op.mpg" becomes "OP.MPG" and is returned as it is, "A..B.MPG" or "/X.MPG" is
// reported and gives "", and "OPENING" goes to resource extraction.
std::string moviePath(const std::string& name) {
  std::string upper = kit::upperCp932(name);
  if (!upper.empty() && upper[0] == '!') upper.erase(0, 1);
  if (upper.empty()) return {};
  // Any name holding ".MPG" anywhere counts as a file, not only one ending in it.
  if (upper.find(".MPG") != std::string::npos) {
    // A file name is taken from the game folder and never leaves it.
    if (upper[0] == '/' || upper[0] == '\\' || upper.find("..") != std::string::npos) {
      reportError(kReportResource, upper + ": a movie file outside the game folder");
      return {};
    }
    return upper;
  }
  return resources::extractMovie(upper);
}

// The movie volume is set only on a handle that opened.
int openMovieAsPicture(const std::string& name) {
  const std::string path = moviePath(name);
  if (path.empty()) return -1;
  const int handle = kit::openMovie(path);
  if (handle >= 0) kit::setMovieVolume(handle, movieVolume());
  return handle;
}

void playOverWindow(const std::string&) {}

namespace {

// Voice and the effect channel stop before the movie starts.
script::StepEnd opAnim(script::Record& r, int&) {
  std::string name = r.readStr();
  if (!r.ok) return script::kEndOrdinary;
  sound::stopVoice();
  sound::stopEffectChannel();
  // An animType other than 0 or 1 plays nothing, yet the step still stops and yields.
  if (settings.animType == 0)
    graphics::startMovieSequence(name);
  else if (settings.animType == 1)
    playOverWindow(name);
  play.stepStop = 1;
  return script::kEndYield;
}

}  // namespace

// Command 65 is the ANIM command.
void registerCommands() { script::setCommandHandler(65, opAnim); }

}  // namespace velt::movie
