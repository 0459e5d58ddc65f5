// Picture codecs of the libraries: JPEG decoding (and encoding for tests), PNG in memory.
#include "kit/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace velt::kit {

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void quietJpegMessage(j_common_ptr) {}

// What libjpeg may allocate for one picture: the largest accepted picture's coefficients
// (16M pixels x 3 components x 2 bytes for a progressive file) with room to spare. Past it
// the library stops with an error instead of asking for more.
constexpr long kMaxJpegMemory = long{160} << 20;
// Scans in one file. Real progressive files have about ten; each scan is a pass over the
// whole picture, so a tiny file of thousands of scans would cost minutes.
constexpr int kMaxJpegScans = 100;

void checkScans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->is_decompressor && cinfo->input_scan_number > kMaxJpegScans) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(err->jump, 1);
  }
}

// Everything that lives across setjmp is plain data, so the jump skips no destructor.
bool decodeJpegInto(const uint8_t* data, size_t size, PixelVector& pixels, int& width,
                    int& height, char* why) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  err.mgr.output_message = quietJpegMessage;
  err.message[0] = 0;
  if (setjmp(err.jump)) {
    std::snprintf(why, JMSG_LENGTH_MAX, "%s", err.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxJpegMemory;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = checkScans;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    std::snprintf(why, JMSG_LENGTH_MAX, "CMYK JPEG pictures are not supported");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // The size comes from the header: check it before the library allocates or decodes
  // anything for it (a progressive file is read whole by jpeg_start_decompress).
  if (!pictureSizeAllowed(cinfo.image_width, cinfo.image_height)) {
    std::snprintf(why, JMSG_LENGTH_MAX, "picture size %ux%u is out of range", cinfo.image_width,
                  cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_EXT_BGRA;  // the fourth byte comes out as 0xFF
  jpeg_start_decompress(&cinfo);
  if (!pictureSizeAllowed(cinfo.output_width, cinfo.output_height)) {
    std::snprintf(why, JMSG_LENGTH_MAX, "picture size %ux%u is out of range", cinfo.output_width,
                  cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  width = int(cinfo.output_width);
  height = int(cinfo.output_height);
  pixels.resize(size_t(width) * height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.data() + size_t(cinfo.output_scanline) * width);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool decodeJpegPixels(const uint8_t* data, size_t size, PixelVector& pixels, int& width,
                      int& height, std::string& why) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
    why = "not a JPEG file";
    return false;
  }
  char message[JMSG_LENGTH_MAX] = {};
  if (decodeJpegInto(data, size, pixels, width, height, message)) return true;
  why = std::string("JPEG data cannot be decoded: ") + message;
  pixels.clear();
  return false;
}

int decodeJpeg(const uint8_t* data, size_t size, std::string& why) {
  PixelVector pixels;
  int w = 0, h = 0;
  if (!decodeJpegPixels(data, size, pixels, w, h, why)) return -1;
  const int handle = createImage(w, h);
  Surface* s = surface(handle);
  if (!s) {
    why = "no memory for a " + std::to_string(w) + "x" + std::to_string(h) + " picture";
    return -1;
  }
  s->pixels = std::move(pixels);
  return handle;
}

bool encodeJpeg(const Surface& s, int quality, std::vector<uint8_t>& out) {
  if (s.width <= 0 || s.height <= 0) return false;
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  err.mgr.output_message = quietJpegMessage;
  unsigned char* buffer = nullptr;
  unsigned long bufferSize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &bufferSize);
  cinfo.image_width = JDIMENSION(s.width);
  cinfo.image_height = JDIMENSION(s.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(s.row(int(cinfo.next_scanline))));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  out.assign(buffer, buffer + bufferSize);
  std::free(buffer);
  return true;
}

bool decodePngPixels(const uint8_t* data, size_t size, PixelVector& pixels, int& width,
                     int& height, std::string& why) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    why = std::string("not a PNG picture we can read: ") + image.message;
    return false;
  }
  if (!pictureSizeAllowed(image.width, image.height)) {
    why = "picture size " + std::to_string(image.width) + "x" + std::to_string(image.height) + " is out of range";
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  width = int(image.width);
  height = int(image.height);
  pixels.resize(size_t(width) * height);
  // 16-bit files without a gamma chunk hold sRGB values, as every paint program writes them;
  // libpng would otherwise take them for linear light and brighten them.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    why = std::string("PNG data cannot be decoded: ") + image.message;
    png_image_free(&image);
    pixels.clear();
    return false;
  }
  return true;
}

bool encodePngPixels(const uint32_t* pixels, int width, int height, std::vector<uint8_t>& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, pixels, 0, nullptr)) return false;
  out.resize(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr)) return false;
  out.resize(size);
  return true;
}

}  // namespace velt::kit
