// The music stream: a WADY track of the music archive decoded a second at a time into the
// kit's four-second stream voice, with a loop section that repeats forever.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "sound/wady.h"

namespace velt::sound {

constexpr int kStreamSegments = 4;

// One stream at a time. Wiped by resetStream (and by initMusicDevice).
struct MusicStream {
  int deviceReady = 0;
  int streamActive = 0;
  int streamState = 0;  // 0 none, 1 playing, 2 paused
  std::FILE* file = nullptr;
  std::string path;
  WadyHeader header;
  uint64_t filePos = 0;       // absolute file offset of the next raw byte
  uint64_t dataStart = 0;
  uint64_t loopStartPos = 0;
  uint64_t endPos = 0;
  uint32_t bytesPerSecond = 0;  // decoded bytes per second
  int voice = -1;               // the kit's stream voice
  int writeSegment = 0;
  int wholeSound = 0;
  WadyDecoder decoder;          // leftValue / rightValue
  int wrapped = 0;
  int frameCounter = 0;
  int fadeLevel = 0;            // 0..1000
  int fadeSpeed = 0;
  int musicOnce = 0;            // the music-plays-once variable, as of the last service
  // Four seconds decoded (44.1 kHz stereo), then four seconds of raw data: one block of a
  // megabyte, which goes into large pages and costs a few page faults instead of hundreds.
  std::vector<uint8_t, kit::PixelAllocator<uint8_t>> work;
  int reportedCut = 0;          // a cut-short read was reported for this track
};
extern MusicStream stream;

void resetStream();
// Sets deviceReady when the kit has a sound device; builds the work buffers.
void initMusicDevice();
// Starts the track whose entry lies at `offset` in the archive file (`entrySize` bytes).
void startStream(const std::string& path, uint64_t offset, uint64_t entrySize);
void stopStream();
void pauseStream();
void resumeStream();
void startStreamFade(int speed);
// The stream volume from the master and music class volumes (0..255) and whether sound is
// audible now (window focus, panic screen).
void applyStreamVolume(int master, int music, bool audible);
void serviceStream();
// Where the stream will read next, as a byte offset from the data start (dump, tests).
int64_t streamDataPos();

}  // namespace velt::sound
