// Internals shared by the graphics files (never included outside src/graphics).
#pragma once

#include <string>
#include <vector>

#include "graphics/graphics.h"

namespace velt::graphics {

const RuleLists& ruleLists();
void reportMissing(const std::string& name);
void bumpGeneration();
void emptyBgPartCache();
void emptySpriteCaches();
bool filtersChanged();
bool reloadCacheEntry(CacheEntry& e, int life);
void splitImageLine(const std::string& line, std::string& image, int& x, int& y);

// Game screen size and the engine flags the effects read.
int gameWidth();
int gameHeight();
bool skipMode();
void captureScreen();  // the last composed frame into transition.captured
void freeTransition();

}  // namespace velt::graphics
