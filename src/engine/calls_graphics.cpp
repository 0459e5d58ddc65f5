// The spine's calls into the graphics: composing, surfaces, layers, effects and movies.
#include "engine/calls.h"
#include "engine/frame.h"
#include "engine/rules.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "graphics/graphics.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "script/interpreter.h"

namespace velt::engine::calls {

// Connects the graphics subsystem to the rest of the engine. The reset wires in image loading, the
// nested frame, the rule tables and the present, sleep, sound, movie and layout hooks, then copies
// sprite and face placement values from the engine settings into graphics::settings. The remaining
// calls read or set composer and transition state directly.
void markLayerHandlesEmpty() {
  graphics::resetGraphics();
  graphics::setImageLoader([](const std::string& name) { return resources::loadImage(name); });
  graphics::setNestedFrame([] { return nestedFrame(); });
  // Passes the addresses of the four rule tables, not copies of them.
  graphics::setRuleLists({&rules.charDefs, &rules.bgDefs, &rules.namePrefixes, &rules.prefixBodies});
  graphics::hooks.present = [] { kit::present(); };
  graphics::hooks.sleepMs = [](int ms) { kit::sleepMs(ms); };
  graphics::hooks.soundUpdate = [] { soundUpdate(); };
  graphics::hooks.openMovie = [](const std::string& name) { return script::openMovieAsPicture(name); };
  graphics::hooks.removeMovieFile = [] { resources::deleteExtractedFiles(); };
  graphics::hooks.layoutPresets = [] { applyLayoutPresets(); };
  graphics::Settings& g = graphics::settings;
  g.placementMode = settings.spritePlacement;
  g.scalePercent = settings.spriteScale;
  g.baseLine = settings.spriteBaseLine;
  g.faceHAnchor = settings.faceHAnchor;
  g.faceVAnchor = settings.faceVAnchor;
  g.faceX = settings.faceX;
  g.faceY = settings.faceY;
  g.faceIndent = settings.faceIndent;
  g.textAreaWidth = configShort(544);
  g.cellWidth = configShort(528);
  g.animSafe = settings.animSafe;
}

void createSurfaces(bool restore) { graphics::createSurfaces(restore); }

void composeFrame() { graphics::composeFrame(); }

// Clears the sprites with cmdClrs(0), deletes each object slot from 0 to kObjectSlots-1 and clears
// the face by giving it an empty name.
void clearLayers() {
  graphics::cmdClrs(0);
  for (int i = 0; i < graphics::kObjectSlots; ++i) graphics::cmdObjDel(i);
  graphics::cmdFace("", 0);
}

void shakeOffset(int& x, int& y) {
  x = graphics::composer.shakeX;
  y = graphics::composer.shakeY;
}

bool effectHasPicture() { return graphics::transition.captured >= 0; }

void releaseEffectPicture() { graphics::endTransition(); }

// Movie states 1..3 count as playing. requestMovieStop writes 4, the same value the press handler
// sets to stop a movie.
bool moviePlaying() { return graphics::composer.movieState >= 1 && graphics::composer.movieState <= 3; }

void requestMovieStop() { graphics::composer.movieState = 4; }

}  // namespace velt::engine::calls
