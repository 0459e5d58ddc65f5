// Fuzz target: the headless input file, applied over a few frames of the headless backend.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "kit/kit.h"

namespace {

const std::string& inputPath() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string& path = *new std::string([] {
    const std::string base = velt::kit::isDirectory("/dev/shm") ? "/dev/shm/" : velt::kit::tempDir();
    std::string p = base + "velt-fuzz-input-" + std::to_string(getpid()) + ".txt";
    return p;
  }());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt;
  // "shot" writes a picture wherever the line says: not something to let a fuzzer aim.
  if (std::string_view(reinterpret_cast<const char*>(data), size).find("shot") != std::string_view::npos) return 0;
  if (!kit::writeFile(inputPath(), data, size)) return 0;
  kit::Options o;
  o.headless = true;
  o.inputFile = inputPath();
  kit::configure(o);
  kit::setGraphMode(64, 48);
  kit::setHeadlessCommandHandler([](const std::string&, const std::string&) {});
  if (kit::init() != 0) return 0;
  for (int frame = 0; frame < 40 && kit::processMessages() == 0; ++frame) {
    int x = 0, y = 0;
    kit::mousePosition(x, y);
    const int wheel = kit::takeWheel();
    if (wheel > (1 << 20) || wheel < -(1 << 20)) __builtin_trap();
    (void)kit::mouseButtons();
    (void)kit::takeDroppedFiles();
    kit::frameWorkDone();
    kit::present();
  }
  return 0;
}
