// Music entries for velt-tool: sound files encoded as WADY, and WADY entries back to WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt::tools {

// A loop section in frames (samples per channel); end 0 = the end of the track.
struct MusicLoop {
  bool given = false;
  uint32_t start = 0, end = 0;
};

// "START:END" (or "START END") -> false when it is not two numbers.
bool parseMusicLoop(const std::string& text, MusicLoop& loop);

// The music entry for a source file: a .wady file as it is (unchecked); any other sound file (WAV, Ogg,
// MP3; mono or stereo, up to 44,100 samples per second) encoded. The loop is `loop` when
// given, else the side file beside the source (NAME.loop holding "START:END"), else none.
bool musicEntryFor(const std::string& path, const MusicLoop& loop, std::vector<uint8_t>& out, std::string& why);

// A WADY entry decoded whole into a WAV file's bytes, and its loop as "START:END\n" text
// ("" when it has none).
bool musicEntryToWav(const std::vector<uint8_t>& entry, std::vector<uint8_t>& wav, std::string& loopText,
                     std::string& why);

}  // namespace velt::tools
