// The same draws through pixman: a logged list of the kit's draws replayed as pixman
// composites over the very same surfaces, the baseline the drawing benchmarks compare with.
//
// pixman blends premultiplied colour and has no mask ramp, so the pixels differ; the work
// per pixel is the same kind: a copy for opaque layers, OVER for transparent ones, OVER with
// a constant mask for opacity below 255, OVER through an 8-bit mask for masked draws.
#pragma once

#include <pixman.h>

#include <map>
#include <vector>

#include "kit/kit.h"

namespace velt::bench {

class PixmanReplay {
 public:
  ~PixmanReplay() {
    for (auto& [k, img] : images_) pixman_image_unref(img);
    for (auto& [k, img] : masks_) pixman_image_unref(img);
    for (auto& [k, img] : solids_) pixman_image_unref(img);
  }

  void run(const std::vector<kit::DrawRecord>& log) {
    for (const kit::DrawRecord& r : log) {
      kit::Surface* t = kit::surface(r.target);
      if (!t) continue;
      if (r.op == kit::DrawRecord::kClear) {
        pixman_fill(t->pixels.data(), t->width, 32, r.dx, r.dy, r.w, r.h, 0xFF000000u);
        continue;
      }
      if (r.blendMode == kit::kBlendAlpha && r.blendParam == 0) continue;
      pixman_image_t* dst = image(r.target, true);
      bool alpha = r.trans || r.blendMode == kit::kBlendNone;
      pixman_image_t* src = image(r.handle, alpha);
      if (!dst || !src) continue;
      int p = r.blendMode == kit::kBlendNone ? 255 : r.blendParam;
      if (r.op == kit::DrawRecord::kMasked) {
        pixman_image_t* m = mask(r.mask);
        if (!m) continue;
        pixman_image_composite32(PIXMAN_OP_OVER, src, m, dst, 0, 0, r.dx, r.dy, r.dx, r.dy, r.w, r.h);
      } else if (p < 255) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, solid(p), dst, r.sx, r.sy, 0, 0, r.dx, r.dy, r.w, r.h);
      } else {
        pixman_image_composite32(r.trans ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, src, nullptr, dst, r.sx, r.sy, 0, 0, r.dx,
                                 r.dy, r.w, r.h);
      }
    }
  }

 private:
  // Surfaces wrapped without copying: with their alpha, or as opaque (x8r8g8b8).
  pixman_image_t* image(int handle, bool alpha) {
    int key = handle * 2 + (alpha ? 1 : 0);
    auto it = images_.find(key);
    if (it != images_.end()) return it->second;
    kit::Surface* s = kit::surface(handle);
    if (!s) return nullptr;
    pixman_image_t* img = pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, s->width, s->height,
                                                   s->pixels.data(), s->width * 4);
    images_[key] = img;
    return img;
  }
  // A blend mask's grey values as an 8-bit alpha mask, tiled as the kit tiles it.
  pixman_image_t* mask(int handle) {
    auto it = masks_.find(handle);
    if (it != masks_.end()) return it->second;
    kit::Surface* s = kit::surface(handle);
    if (!s) return nullptr;
    int stride = (s->width + 3) & ~3;
    bytes_.emplace_back(static_cast<size_t>(stride) * s->height);
    std::vector<uint8_t>& b = bytes_.back();
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x) b[static_cast<size_t>(y) * stride + x] = s->row(y)[x] & 255;
    pixman_image_t* img = pixman_image_create_bits(PIXMAN_a8, s->width, s->height,
                                                   reinterpret_cast<uint32_t*>(b.data()), stride);
    // Tiled like the kit's; a mask as large as the screen needs no tiling (and pixman's
    // fast paths take untiled masks only).
    kit::Surface* t = kit::surface(kit::kBackBuffer);
    if (!t || s->width < t->width || s->height < t->height) pixman_image_set_repeat(img, PIXMAN_REPEAT_NORMAL);
    masks_[handle] = img;
    return img;
  }
  pixman_image_t* solid(int p) {
    auto it = solids_.find(p);
    if (it != solids_.end()) return it->second;
    pixman_color_t c{0, 0, 0, static_cast<uint16_t>(p * 257)};
    return solids_[p] = pixman_image_create_solid_fill(&c);
  }

  std::map<int, pixman_image_t*> images_, masks_, solids_;
  std::vector<std::vector<uint8_t>> bytes_;
};

}  // namespace velt::bench
