// The engine's compressed image format: dictionary, run-length and byte-delta stages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt::resources {

constexpr size_t kImageHeaderSize = 16;
constexpr uint8_t kImageFlagRunLength = 0x40;
constexpr uint8_t kImageFlagDelta = 0x80;

struct ImageHeader {
  uint8_t flags = 0;
  uint8_t bytesPerPixel = 0;
  uint32_t packedSize = 0;
  uint32_t stage1Size = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  size_t unpackedSize() const { return size_t(width) * height * bytesPerPixel; }
};

// Reads and checks the header against the `size` bytes given (header + packed data).
bool parseImageHeader(const uint8_t* data, size_t size, ImageHeader& header, std::string& why);

// Decodes a whole image (header + packed data) into `out`, which must hold
// width * height * 4 bytes: B, G, R, A per pixel, rows top-down. Never reads or writes
// outside the buffers; a bad stream gives false and a reason.
bool decodeImage(const uint8_t* data, size_t size, uint8_t* out, size_t outSize, std::string& why);
// The same into a vector sized for the picture.
bool decodeImage(const uint8_t* data, size_t size, std::vector<uint8_t>& out, int& width, int& height,
                 std::string& why);

// The stages one by one (for tests and the tools). Each returns false with a reason.
// Dictionary stage: produces exactly `target` bytes (a last item that runs past is clipped).
bool unpackDictionary(const uint8_t* in, size_t inSize, uint8_t* out, size_t target, std::string& why);
bool unpackRunLength(const uint8_t* in, size_t inSize, uint8_t* out, size_t target, std::string& why);
void undoDelta(uint8_t* data, size_t size);

// Encoder. Pixels are B, G, R, A bytes, width * height * 4 of them.
struct EncodeOptions {
  int stages = -1;      // -1: try every combination and keep the smallest; else the flag bits
  int chainDepth = 48;  // candidates the match finder looks at per position
};
std::vector<uint8_t> encodeImage(const uint8_t* pixels, int width, int height,
                                 const EncodeOptions& options = {});

std::vector<uint8_t> packDictionary(const uint8_t* in, size_t size, int chainDepth = 48);
std::vector<uint8_t> packRunLength(const uint8_t* in, size_t size);
void applyDelta(uint8_t* data, size_t size);

}  // namespace velt::resources
