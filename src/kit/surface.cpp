// The surface table: pixel images, drawables and masks held by int handles.
#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "kit/kit_local.h"

namespace velt::kit {

SurfaceTable surfaces;

namespace {
uint64_t made = 0;  // pixels of the surfaces made so far
constexpr size_t kLargePage = size_t{2} << 20;
// From this size a picture goes into large pages (a screen of 640 x 480 is 1.2 MB).
constexpr size_t kLargePixels = size_t{1} << 20;
constexpr size_t kKeptBuffers = 4;
}  // namespace

// Screen-sized buffers given back are kept for the next picture of the same size: scenes
// make and drop screen-sized pictures all the time (a drawable per background, a capture
// per transition), and a kept buffer has its pages already, where a new one faults them in.
namespace {
struct SparePixels {
  SparePixels() { kept.reserve(kKeptBuffers + 1); }  // freeing never allocates
  std::mutex lock;
  struct Spare {
    void* p;
    size_t bytes;
  };
  std::vector<Spare> kept;  // at most kKeptBuffers, newest last
};
// Made on first use and never destroyed: pictures held by other static objects may be
// made before it and freed after it would be.
SparePixels& spares() {
  static SparePixels* kept = new SparePixels;
  return *kept;
}

size_t largeSize(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }
}  // namespace

void* allocatePixels(size_t bytes) {
  if (bytes < kLargePixels) {
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
  }
  const size_t rounded = largeSize(bytes);
  {
    SparePixels& spare = spares();
    std::lock_guard<std::mutex> hold(spare.lock);
    for (size_t i = spare.kept.size(); i-- > 0;) {
      if (spare.kept[i].bytes == rounded) {
        void* p = spare.kept[i].p;
        spare.kept.erase(spare.kept.begin() + static_cast<std::ptrdiff_t>(i));
        return p;
      }
    }
  }
  void* p = std::aligned_alloc(kLargePage, rounded);
  if (!p) throw std::bad_alloc();
  ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without large pages it still works
  return p;
}

void freePixels(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kLargePixels) {
    std::free(p);
    return;
  }
  void* dropped = p;
  {
    SparePixels& spare = spares();
    std::lock_guard<std::mutex> hold(spare.lock);
    spare.kept.push_back({p, largeSize(bytes)});
    if (spare.kept.size() <= kKeptBuffers) return;
    dropped = spare.kept.front().p;  // the oldest goes
    spare.kept.erase(spare.kept.begin());
  }
  std::free(dropped);
}

namespace {

// A new surface filled with `fill`, or holding a copy of `from` (of the same size): each
// pixel is written once, as a new surface of a full screen is 2 MB to touch.
int allocate(int width, int height, uint32_t fill = 0, const Surface* from = nullptr) {
  if (!pictureSizeAllowed(width, height)) return -1;
  auto s = std::make_unique<Surface>();
  s->width = width;
  s->height = height;
  if (from)
    s->pixels = from->pixels;
  else
    s->pixels.assign(static_cast<size_t>(width) * height, fill);
  touch(s.get());
  made += static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // Reuse the lowest free handle above the back buffer, as handles are small ints.
  for (size_t i = 1; i < surfaces.slots.size(); ++i) {
    if (!surfaces.slots[i]) {
      surfaces.slots[i] = std::move(s);
      return static_cast<int>(i);
    }
  }
  if (surfaces.slots.empty()) surfaces.slots.resize(1);
  surfaces.slots.push_back(std::move(s));
  return static_cast<int>(surfaces.slots.size() - 1);
}

}  // namespace

int createImage(int width, int height, uint32_t fill) { return allocate(width, height, fill); }

int makeDrawable(int image) {
  Surface* src = surface(image);
  if (!src) return -1;
  int h = allocate(src->width, src->height, 0, src);
  if (h < 0) return -1;
  surfaces.slots[h]->isDrawable = true;
  return h;
}

int makeScreen(int width, int height, bool alpha) {
  int h = allocate(width, height, alpha ? 0u : 0xFF000000u);
  if (h < 0) return -1;
  surfaces.slots[h]->isDrawable = true;
  return h;
}

int makeMask(int width, int height) {
  int h = allocate(width, height);
  if (h < 0) return -1;
  surfaces.slots[h]->isDrawable = true;
  surfaces.slots[h]->isMask = true;
  return h;
}

void deleteSurface(int handle) {
  if (handle <= 0 || handle >= static_cast<int>(surfaces.slots.size())) return;
  frameAccess(handle);
  surfaces.slots[handle].reset();
  if (surfaces.drawTarget == handle) setDrawTarget(kBackBuffer);
}

void deleteAllSurfaces() {
  frameFlushAll();
  for (size_t i = 1; i < surfaces.slots.size(); ++i) surfaces.slots[i].reset();
  surfaces.drawTarget = kBackBuffer;
}

Surface* rawSurface(int handle) {
  if (handle < 0 || handle >= static_cast<int>(surfaces.slots.size())) return nullptr;
  return surfaces.slots[handle].get();
}

Surface* surface(int handle) {
  Surface* s = rawSurface(handle);
  if (!s) return nullptr;
  frameAccess(handle);
  touch(s);
  return s;
}

bool surfaceSize(int handle, int& width, int& height) {
  Surface* s = rawSurface(handle);
  if (!s) return false;
  width = s->width;
  height = s->height;
  return true;
}

uint64_t pixelsMade() { return made; }

int surfaceCount() {
  int n = 0;
  for (size_t i = 1; i < surfaces.slots.size(); ++i) n += surfaces.slots[i] != nullptr;
  return n;
}

void setRestoreCallback(std::function<void()> cb) { surfaces.restore = std::move(cb); }

void runRestoreCallback() {
  if (surfaces.restore) surfaces.restore();
}

void setGraphMode(int width, int height) {
  // The engine checks the game's screen size first; this only keeps a bad one from
  // allocating without bound.
  if (!pictureSizeAllowed(width, height)) {
    width = 640;
    height = 480;
  }
  frameFlushAll();
  if (surfaces.slots.empty()) surfaces.slots.resize(1);
  auto s = std::make_unique<Surface>();
  s->width = width;
  s->height = height;
  s->pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  touch(s.get());
  s->isDrawable = true;
  surfaces.slots[0] = std::move(s);
  resetDrawState();
}

int screenWidth() { return surfaces.slots.empty() || !surfaces.slots[0] ? 0 : surfaces.slots[0]->width; }
int screenHeight() { return surfaces.slots.empty() || !surfaces.slots[0] ? 0 : surfaces.slots[0]->height; }

}  // namespace velt::kit
