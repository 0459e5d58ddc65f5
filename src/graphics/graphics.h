// Graphics: the story layers and their caches, the frame composer, transitions and effects.
//
// Layer commands take their operands already decoded (names as CP932 text, numbers as ints)
// so the interpreter only has to call them. Everything here keeps its state in the plain
// records below; resetGraphics() returns them to their start-up state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velt::graphics {

// ---------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------

constexpr int kImageCacheSize = 50;
constexpr int kSpriteSlots = 40;
constexpr int kObjectSlots = 32;
constexpr int kBgPartCacheSize = 10;
constexpr int kSpriteCacheSize = 40;
constexpr int kZoomSourceCacheSize = 4;

struct ImageCacheEntry {
  std::string name;
  int image = -1;
  int kb = 0;
  int width = 0, height = 0;
};

// The shared cache of decoded pictures. Wiped when a colour filter changes or an empty
// name is asked for; otherwise kept for the run.
struct ImageCache {
  ImageCacheEntry entries[kImageCacheSize];
  int usedKb = 0;
  int count = 0;
  int cursor = 0;
  int filterTone = 0;  // S15 and S26 as they stood when the entries were loaded
  int filterNegative = 0;
};
extern ImageCache imageCache;

// One entry of the three small caches of drawables (background parts, sprite bodies,
// sprite parts). x, y are the part's offsets (unused by the body cache).
struct CacheEntry {
  std::string name;
  int image = -1;  // borrowed from the image cache, never freed here
  int drawable = -1;
  int width = 0, height = 0;
  int x = 0, y = 0;
  int lifetime = 0;
};

struct ZoomSource {
  std::string name;
  int image = -1;  // owned
  int width = 0, height = 0;
};

struct BgLayer {
  std::string name;       // as last given to a background command
  int drawable = -1;      // base drawable
  int baseImage = -1;     // the pixel image it was made from (borrowed)
  std::string baseKey;    // and its name: handles are reused once freed
  int solidImage = -1;    // owned solid-colour picture
  int partCount = 0;
  int parts[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int zoomImage = -1;     // composite for the zoomed background (owned)
  int zoomDrawable = -1;
  ZoomSource zoomSources[kZoomSourceCacheSize];
  int movie = -1;
  std::string movieName;
  int movieLoop = 0;
};

struct SpriteSlot {
  std::string name;
  int images[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // 0 body cache index, 1..7 part cache
  int imageCount = 0;
  int x = 0, y = 0;
  int halfWidth = 0, vOffset = 0, centreX = 0, centreY = 0, width = 0, height = 0;
  int opacity = 255;
  int zoom = 0;
  int extraX = 0, extraY = 0;
};

struct FaceLayer {
  std::string name;
  int drawable = -1, image = -1;
  int partDrawable = -1, partImage = -1;
  int shown = 0;  // 0 none, 1 face, 2 face and part
  int x = 0, y = 0;
  int partX = 0, partY = 0;
};

struct ObjectSlot {
  int fields[8] = {};  // layer, x, y, opacity, three spare, one unread
  std::string name;
  int image = -1;  // borrowed from the image cache
  int drawable = -1;
};

struct OverlayLayer {
  int drawable = -1;
  std::string name;
};

// Layer records: kept until a command changes them; saved with the game.
struct Layers {
  BgLayer bg;
  CacheEntry bgParts[kBgPartCacheSize];
  SpriteSlot sprites[kSpriteSlots];
  int layoutCount = 0;  // 1..5 layout, -1 free mode, 0 none
  CacheEntry bodies[kSpriteCacheSize];
  CacheEntry parts[kSpriteCacheSize];
  FaceLayer face;
  ObjectSlot objects[kObjectSlots];
  OverlayLayer overlay;
};
extern Layers layers;

// Placement settings from the game description, filled once at start-up.
struct Settings {
  int placementMode = 0;  // 0 bottom, 1 top, 2 scaled
  int scalePercent = 100;
  int baseLine = 0;       // pixels
  int faceHAnchor = 0, faceVAnchor = 0, faceX = 0, faceY = 0, faceIndent = 0;
  int textAreaWidth = 0, cellWidth = 0;
  int animSafe = 10;      // the movie safety wait
};
extern Settings settings;

// Composer state: where the game screen lies in the back buffer, shake, the movie
// sequence, the snapshot. Origin and border bars are set by the screen-mode routine.
struct Composer {
  int screenOriginX = 0, screenOriginY = 0;
  int borderBars = 0;
  int shakeType = 0, shakeAmplitude = 0, shakeLeft = 0, shakeSub = 0, shakeInitial = 0;
  int shakeX = 0, shakeY = 0, bgShakeX = 0, bgShakeY = 0;
  int movieState = 0, movieCounter = 0, movieHandle = -1, movieVolume = 255;
  std::string movieName;
  int snapshot = -1;  // screen-sized pixel image, replaced by each snapshot
  // The composed story scene of the last frame, reused while nothing it depends on changed.
  int sceneCache = -1;
  std::vector<int32_t> sceneKey;
  bool sceneCacheEnabled = true;
  int64_t generation = 0;  // bumped by every change to layer pictures
};
extern Composer composer;

// One transition at a time.
struct Transition {
  int type = 0;
  int counter = 0, total = 0;
  int captured = -1;  // the last composed frame
  int mask = -1;      // MASK / MFADE picture as a blend mask
  int generated = -1; // generated mask (blend mask of the screen size)
};
extern Transition transition;

// ---------------------------------------------------------------------------------------
// Connections to other subsystems. Every hook has a harmless default so the graphics can
// run alone (tests); start-up wires the real ones.
// ---------------------------------------------------------------------------------------

struct RuleLists {
  const std::vector<std::string>* charDefs = nullptr;
  const std::vector<std::string>* bgDefs = nullptr;
  const std::vector<std::string>* namePrefixes = nullptr;
  const std::vector<std::vector<std::string>>* prefixBodies = nullptr;
};

struct Hooks {
  std::function<int(const std::string& name)> loadImage;  // pixel image or -1
  std::function<int()> nestedFrame;                       // returns lagFrames
  std::function<void()> present;                          // SCROLL presents by itself
  std::function<void()> soundUpdate;                      // effect wait loop
  std::function<void(int ms)> sleepMs;                    // movie safety waits
  std::function<int(const std::string& name)> openMovie;  // kit movie handle or -1
  std::function<void()> removeMovieFile;                  // the temporary movie file
  std::function<void(const std::string& name)> markSeen;  // gallery seen-picture record
  std::function<void(int value)> menuState;               // SAVECTRL rule: 3 grey, 0 restore
  std::function<void()> layoutPresets;                    // SET_SPR R
  std::function<int()> windowFrameHeight;                 // face offset
  std::function<void(int indent)> setTextIndent;          // message text indent
  std::function<void()> clearShownSpeaker;                // BG and SPR end the shown speaker
  // Composer steps owned elsewhere. Each is called only when set.
  std::function<void(int ox, int oy)> drawMessageWindow;  // window steps 1..3; calls drawFace
  std::function<void(int ox, int oy)> drawChoices;
  std::function<void(int set)> drawMarks;                 // 0 back, 1 front
  std::function<bool()> marksIdle;                        // no mark on screen or moving
  std::function<void(int gameMode)> drawModeScreen;       // modes 3, 5, 7, 9, 10
  std::function<void(int sysScreen)> drawSysScreen;       // 2, 4, 5 and 7
  std::function<void()> drawSystemMenu;
  std::function<void()> restoreOthers;                    // window parts, glyphs, title
  std::function<void(bool flag)> restoreScreen;           // the open screen's own restore
  std::function<bool(int image)> snapshotMode;            // modes 3 and 4; true when done
  std::function<void(int image)> snapshotWindow;          // window frame and name box
};
extern Hooks hooks;

void setImageLoader(std::function<int(const std::string&)> loader);
void setNestedFrame(std::function<int()> frame);
void setRuleLists(const RuleLists& lists);

// ---------------------------------------------------------------------------------------
// Life cycle and per-frame entry points
// ---------------------------------------------------------------------------------------

void resetGraphics();               // start-up state; frees every picture it holds
// Registers the interpreter's handlers of the layer and effect commands.
void registerCommands();
// Sprites, objects and the face off the screen (the play-state reset).
void clearLayers();
// The picture refresh of jumps and MEMCLR: reload pictures when a colour filter changed,
// then re-make every drawable.
void pictureRefresh();
void createSurfaces(bool restore);  // start-up: empty the image cache; restore: re-make drawables
int composeFrame();                 // draws the frame into the back buffer; 0
void effectWaitLoop();              // runs frames while an effect holds the script

// ---------------------------------------------------------------------------------------
// Images and caches
// ---------------------------------------------------------------------------------------

// The one entry to the image cache: pixel image (borrowed, owned by the cache) or -1.
int loadImageByName(const std::string& name, int* width = nullptr, int* height = nullptr);
std::string prepareName(const std::string& name);
void flushImageCache();
int bgPartCache(const std::string& name);     // index or -1; "" empties
int spriteBodyCache(const std::string& name);
int spritePartCache(const std::string& name);
// Lines of a definition ("#NAME") from a definition list; false when it is not there.
bool findDefinition(const std::vector<std::string>* list, const std::string& name,
                    std::vector<std::string>& lines);

// ---------------------------------------------------------------------------------------
// Layer commands
// ---------------------------------------------------------------------------------------

void cmdBg(const std::string& name, int effect);      // BG and GRA
void cmdBgKeep(const std::string& name, int effect);  // BGKEEP
void cmdSpr(const std::vector<std::string>& names, int effect);
void cmdClrs(int effect);                             // CLRS and CLRB
void cmdChar(int slot, const std::string& name, int x, int y);
void cmdDelChar(int slot);
void cmdPosSpr(int slot, int x, int y);
void cmdTransSpr(int slot, int opacity);
void cmdZoomSpr(int slot, int percent);
void cmdSetSpr(char mode, const std::vector<int>& values);  // 'X', 'Y', 'A', 'R'
void cmdBring(const std::vector<int>& values);
void cmdFace(const std::string& name, int effect);
void cmdObjSet(int slot, const std::string& name, int x, int y);
void cmdObjDel(int slot);
void cmdObj(int n, const std::vector<int>& values);
void cmdOvr(const std::string& name, int effect);
void cmdBgZoom(int zoom, int timeMs, int x, int y);
void cmdBgAnim(const std::string& name, int effect);
void cmdGraEntry(const std::string& name);

void restoreLayers(bool flag);
void rebuildFreeSprites();
void rebuildObjects();

// ---------------------------------------------------------------------------------------
// Transitions and effects
// ---------------------------------------------------------------------------------------

void startTransition(int effect);
void drawTransition();
void endTransition();  // also a click that cancels it
bool scriptWaitsForEffect();  // the S12 policy, tested before every command
void cmdShake(int n, int amplitude, int duration);
void cmdMask(const std::string& name);
void cmdMakeMask(int g);
void cmdMfade(int timeMs, const std::string& name);
void cmdScroll(const std::string& name, int direction, int speed);
void cmdSpriteMove(int kind, int position, int timeMs, int x, int y);  // 0 IN, 1 OUT, 2 MOV
void cmdObjectMove(int kind, int slot, int timeMs, int x, int y);
void buildMask(int g);  // into transition.generated
void startMovieSequence(const std::string& name);  // the full-screen movie (ANIM)

// ---------------------------------------------------------------------------------------
// Composition helpers
// ---------------------------------------------------------------------------------------

void drawObjects(int layer);
void drawFace(int ox, int oy);
int composeSnapshot();  // the scene as a screen-sized pixel image (owned by the composer)
// Alpha over, clipped to the destination; 0, or 1 if either handle is not valid.
int composePicture(int dest, int x, int y, int src);
int greyCopy(int dest, int x, int y, int src, int flag);

}  // namespace velt::graphics
