// PNG files in and out: surfaces saved as 8-bit RGBA, PNG files loaded as pixel images.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "kit/kit_local.h"

namespace velt::kit {

namespace {

// A PNG file larger than this is not one of ours (16384 x 16384 RGBA is 1 GiB raw).
constexpr std::streamoff kMaxPngFile = std::streamoff{1} << 30;

bool readWhole(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxPngFile) return false;
  out.resize(static_cast<size_t>(size));
  in.seekg(0);
  return size == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool writeWhole(const std::string& path, const void* data, size_t size) {
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace

bool savePng(const std::string& path, const Surface& s, int x, int y, int w, int h) {
  // w or h of -1 (or any negative) reaches the surface's edge; the rectangle is clipped.
  int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  int64_t x1 = w < 0 ? s.width : std::min<int64_t>(int64_t{x} + w, s.width);
  int64_t y1 = h < 0 ? s.height : std::min<int64_t>(int64_t{y} + h, s.height);
  if (x0 >= x1 || y0 >= y1) return false;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(x1 - x0);
  image.height = static_cast<png_uint_32>(y1 - y0);
  image.format = PNG_FORMAT_BGRA;  // our pixel bytes in memory
  const uint32_t* first = s.row(static_cast<int>(y0)) + x0;
  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, first, s.width * 4, nullptr)) return false;
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, first, s.width * 4, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return writeWhole(path, out.data(), size);
}

int loadPng(const std::string& path) {
  std::vector<uint8_t> data;
  if (!readWhole(path, data) || data.empty()) return -1;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return -1;
  if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(kMaxSurfaceSide) ||
      image.height > static_cast<png_uint_32>(kMaxSurfaceSide)) {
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
