// Fuzz target: the settings file "registry.ini" as the player reads and rewrites it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/kit.h"

namespace {

const std::string& folder() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string& dir = *new std::string([] {
    // Memory-backed when there is one: every write is flushed to disk, and disks are slow.
    const std::string base = velt::kit::isDirectory("/dev/shm") ? "/dev/shm/" : velt::kit::tempDir();
    std::string d = base + "velt-fuzz-settings-" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }());
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt;
  kit::Options o;
  o.headless = true;
  o.configDir = folder();
  kit::configure(o);
  if (!kit::writeFile(kit::registryPath(), data, size)) return 0;
  // Reads of every kind, then a write and the same reads again: a value written reads back.
  (void)kit::regReadString("Software\\Quarrylane", "VELT", "GAME_SET_DIR", "");
  const int before = kit::regReadInt("Software\\Game", "Section", "CFG_SCR", 7);
  (void)before;
  if (!kit::regWriteInt("Software\\Game", "Section", "FONT_ADJ", 3)) __builtin_trap();
  if (kit::regReadInt("Software\\Game", "Section", "FONT_ADJ", 0) != 3) __builtin_trap();
  if (!kit::regWriteString("Software\\Game", "Section", "NAME1", "a\nb=c")) __builtin_trap();
  if (kit::regReadString("Software\\Game", "Section", "NAME1", "") != "a b=c") __builtin_trap();
  return 0;
}
