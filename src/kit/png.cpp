// PNG files in and out: surfaces saved as 8-bit RGBA, PNG files loaded as pixel images.
#include <png.h>

#include <cstdio>

#include "kit/kit_local.h"

namespace velt::kit {

namespace {

// A PNG file larger than this is not one of ours: the biggest picture we accept is 64 MiB of
// pixels, and PNG never needs much more than the raw size.
constexpr size_t kMaxPngFile = size_t{96} << 20;

}  // namespace

bool savePng(const std::string& path, const Surface& s, int x, int y, int w, int h, std::string* why) {
  // w or h of -1 (or any negative) reaches the surface's edge; the rectangle is clipped.
  int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  int64_t x1 = w < 0 ? s.width : std::min<int64_t>(int64_t{x} + w, s.width);
  int64_t y1 = h < 0 ? s.height : std::min<int64_t>(int64_t{y} + h, s.height);
  if (x0 >= x1 || y0 >= y1) {
    if (why) *why = "nothing to write (empty rectangle)";
    return false;
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(x1 - x0);
  image.height = static_cast<png_uint_32>(y1 - y0);
  image.format = PNG_FORMAT_BGRA;  // our pixel bytes in memory
  const uint32_t* first = s.row(static_cast<int>(y0)) + x0;
  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, first, s.width * 4, nullptr)) {
    if (why) *why = std::string("cannot encode the picture: ") + image.message;
    return false;
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, first, s.width * 4, nullptr)) {
    if (why) *why = std::string("cannot encode the picture: ") + image.message;
    png_image_free(&image);
    return false;
  }
  return writeFile(path, out.data(), size, why);
}

int loadPng(const std::string& path) {
  std::vector<uint8_t> data;
  if (!readFile(path, data, nullptr, kMaxPngFile) || data.empty()) return -1;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return -1;
  if (!pictureSizeAllowed(image.width, image.height)) {
    png_image_free(&image);
    return -1;
  }
  image.format = PNG_FORMAT_BGRA;
  int handle = createImage(static_cast<int>(image.width), static_cast<int>(image.height));
  if (handle < 0) {
    png_image_free(&image);
    return -1;
  }
  Surface* s = surface(handle);
  // 16-bit files without a gamma chunk hold sRGB values, as every paint program writes them;
  // libpng would otherwise take them for linear light and brighten them.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  if (!png_image_finish_read(&image, nullptr, s->pixels.data(), s->width * 4, nullptr)) {
    png_image_free(&image);
    deleteSurface(handle);
    return -1;
  }
  return handle;
}

}  // namespace velt::kit
