// velt-tool config: readable "key = value" text to "_CONFIG.VLT", and --dump back to text.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "resources/config_text.h"
#include "kit/encoding.h"
#include "kit/kit.h"

namespace velt::tools {

namespace {
// A key = value description is a few kilobytes; this only stops a wrong file name.
constexpr size_t kMaxConfigText = size_t{1} << 20;
}  // namespace

// With --dump, reads at most kConfigSize bytes of a binary description and prints its text form to
// stdout. Without it, parses text and writes the kConfigSize-byte binary to the -o path.
int cmdConfig(int argc, char** argv) {
  std::string in, out;
  bool dump = false;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--dump")) {
      dump = true;
    } else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      out = argv[++i];
    } else if (argv[i][0] == '-' || !in.empty()) {
      std::fprintf(stderr, "usage: velt-tool config TEXT -o _CONFIG.VLT  |  velt-tool config --dump _CONFIG.VLT\n");
      return 2;
    } else {
      in = argv[i];
    }
  }
  // An output path is required only for text to binary; given together with --dump, it is accepted
  // and never used.
  if (in.empty() || (!dump && out.empty())) {
    std::fprintf(stderr, "usage: velt-tool config TEXT -o _CONFIG.VLT  |  velt-tool config --dump _CONFIG.VLT\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  // The description is 4096 bytes; its text form is small too.
  const bool read = dump ? kit::readFileHead(in, bytes, core::kConfigSize, &why)
                         : kit::readFile(in, bytes, &why, kMaxConfigText);
  // The dump read stops at the description size, and the text read is capped at kMaxConfigText, so
  // a large wrong file fails instead of filling memory.
  if (!read) {
    std::fprintf(stderr, "%s: cannot read the file (%s)\n", kit::printable(in).c_str(), why.c_str());
    return 1;
  }
  if (dump) {
    // A short file only warns: configToText still receives the bytes that were read, and the exit
    // status stays 0.
    if (bytes.size() < static_cast<size_t>(core::kConfigSize))
      std::fprintf(stderr, "%s: %zu bytes, shorter than 4096; the rest reads as zero\n", kit::printable(in).c_str(), bytes.size());
    std::string text = resources::configToText(bytes.data(), bytes.size());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  // The buffer starts as all zero bytes before configFromText fills it.
  std::array<uint8_t, core::kConfigSize> config{};
  std::vector<resources::ConfigError> errors;
  // Every error is printed with its text line, and nothing is written when parsing fails.
  if (!resources::configFromText(std::string(bytes.begin(), bytes.end()), config, errors)) {
    for (const auto& e : errors)
      std::fprintf(stderr, "%s(%d): %s\n", kit::printable(in).c_str(), e.line, kit::printable(e.reason).c_str());
    return 1;
  }
  if (!kit::writeFile(out, config.data(), config.size(), &why)) {
    std::fprintf(stderr, "%s: cannot write the file (%s)\n", kit::printable(out).c_str(), why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace velt::tools
