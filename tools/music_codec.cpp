// Music entries for velt-tool: sound files encoded as WADY, and WADY entries back to WAV.
#include "music_codec.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "archive_tool_util.h"
#include "kit/audio.h"
#include "sound/wady.h"


namespace velt::tools {

// Accepts "1000:50000\n" or "1000 50000" as start 1000, end 50000; after the separator extra
// spaces are skipped, and trailing whitespace is allowed.
bool parseMusicLoop(const std::string& text, MusicLoop& loop) {
  const char* p = text.c_str();
  char* end = nullptr;
  const unsigned long long a = std::strtoull(p, &end, 10);
  if (end == p || (*end != ':' && *end != ' ')) return false;
  p = end + 1;
  while (*p == ' ') ++p;
  const unsigned long long b = std::strtoull(p, &end, 10);
  if (end == p) return false;
  while (*end == ' ' || *end == '\n' || *end == '\r' || *end == '\t') ++end;
  // The leading '-' check refuses a negative start, which strtoull would otherwise wrap to a huge
  // value; either value over 32 bits fails too.
  if (*end != 0 || a > 0xFFFFFFFFull || b > 0xFFFFFFFFull || text[0] == '-') return false;
  loop.given = true;
  loop.start = uint32_t(a);
  loop.end = uint32_t(b);
  return true;
}

bool musicEntryFor(const std::string& path, const MusicLoop& given, std::vector<uint8_t>& out, std::string& why) {
  if (!readWholeFile(path, out, why)) return false;
  // The given loop and any side file are ignored for these.
  if (extensionOf(path) == ".wady") return true;  // ready entries are stored as they are
  MusicLoop loop = given;
  if (!loop.given) {
    std::filesystem::path side(path);
    side.replace_extension(".loop");
    std::vector<uint8_t> text;
    std::string ignored;
    // The side file is read only when it exists; if reading fails the track has no loop, but text
    // that does not parse is an error.
    if (std::filesystem::exists(side) && readWholeFile(side.string(), text, ignored) &&
        !parseMusicLoop(std::string(text.begin(), text.end()), loop)) {
      why = side.string() + ": not a loop \"START:END\" in samples";
      return false;
    }
  }
  std::vector<int16_t> pcm;
  int channels = 0, rate = 0;
  if (!kit::decodeSoundData(out.data(), out.size(), pcm, channels, rate, why)) return false;
  sound::WadyEncodeOptions opt;
  opt.loopStartFrame = loop.start;
  opt.loopEndFrame = loop.end;
  // Samples divided by channels, e.g. 2,000,000 stereo samples make 1,000,000 frames.
  const size_t frames = pcm.size() / size_t(channels);
  // A loop ending exactly at the last frame is stored as 0, the end of the track.
  if (loop.given && loop.end == frames) opt.loopEndFrame = 0;  // the end of the data
  return sound::encodeWady(pcm.data(), frames, channels, rate, opt, out, why);
}

bool musicEntryToWav(const std::vector<uint8_t>& entry, std::vector<uint8_t>& wav, std::string& loopText,
                     std::string& why) {
  sound::WadyHeader h;
  std::vector<int16_t> pcm;
  if (!sound::decodeWady(entry.data(), entry.size(), h, pcm, why)) return false;
  const uint32_t ch = uint32_t(h.channels);
  wav = kit::encodeWav(pcm.data(), pcm.size() / ch, h.channels, int(h.rate));
  loopText.clear();
  if (h.loopStart || h.loopEnd)
    loopText = std::to_string(h.loopStart / ch) + ":" + std::to_string(h.effectiveLoopEnd() / ch) + "\n";
  return true;
}

}  // namespace velt::tools
