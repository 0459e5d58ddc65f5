// The music stream: WADY tracks decoded into the kit's four-segment stream voice.
//
// Each refill decodes one second of raw data into the segment the play cursor has left.
// Reads follow the loop: when the read position reaches the loop end the decoder values are
// set to the header's loop values and reading resumes at the loop start, as many times as a
// second needs, so a loop end inside the first four seconds or a loop shorter than a second
// plays its loop rather than running past it.
#include "sound/stream.h"

#include <algorithm>
#include <cstring>

#include "core/report.h"
#include "kit/audio.h"

namespace velt::sound {

MusicStream stream;

namespace {

constexpr size_t kRawBufferBytes = 352800;       // four seconds at 44.1 kHz, two channels
constexpr size_t kDecodedBufferSamples = 352800;  // the same, decoded (705600 bytes)

int16_t* decodedBuffer() { return reinterpret_cast<int16_t*>(stream.work.data()); }
uint8_t* rawBuffer() { return stream.work.data() + kDecodedBufferSamples * 2; }

// Reads `bytes` raw bytes at `pos`; whatever the file cannot give reads as silence (the
// "no change" code), reported once per track.
void readRaw(uint64_t pos, uint8_t* dst, size_t bytes) {
  size_t got = 0;
  if (stream.file && std::fseek(stream.file, long(pos), SEEK_SET) == 0) got = std::fread(dst, 1, bytes, stream.file);
  if (got < bytes) {
    std::memset(dst + got, 0, bytes - got);
    if (!stream.reportedCut) {
      stream.reportedCut = 1;
      reportError(kReportResource, stream.path + ": music data cut short");
    }
  }
}

void jumpBack() {
  stream.wrapped = 1;
  stream.decoder.left = stream.header.loopLeft;
  stream.decoder.right = stream.header.loopRight;
  stream.filePos = stream.loopStartPos;
}

// Decodes `rawBytes` raw bytes from filePos on, following the loop, into dst.
void fillFollowingLoop(int16_t* dst, size_t rawBytes) {
  const size_t ch = size_t(stream.header.channels);
  size_t done = 0;
  while (done < rawBytes) {
    if (stream.filePos >= stream.endPos) jumpBack();
    const size_t chunk = size_t(std::min<uint64_t>(rawBytes - done, stream.endPos - stream.filePos));
    readRaw(stream.filePos, rawBuffer(), chunk);
    const bool silent = stream.wrapped && stream.musicOnce;
    wadyDecode(stream.decoder, rawBuffer(), dst + done, chunk / ch, silent);
    stream.filePos += chunk;
    done += chunk;
  }
}

void releaseVoice() {
  if (stream.voice >= 0) {
    kit::stopSound(stream.voice);
    kit::deleteSound(stream.voice);
    stream.voice = -1;
  }
}

}  // namespace

void resetStream() {
  if (stream.file) std::fclose(stream.file);
  if (stream.voice >= 0) kit::deleteSound(stream.voice);
  stream = MusicStream{};
}

void initMusicDevice() {
  resetStream();
  if (!kit::soundReady()) return;
  stream.deviceReady = 1;
  stream.work.assign(kDecodedBufferSamples * 2 + kRawBufferBytes, 0);
  stream.streamActive = 0;
}

void startStream(const std::string& path, uint64_t offset, uint64_t entrySize) {
  if (!stream.deviceReady) return;
  stream.fadeLevel = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    reportError(kReportResource, path + ": the music archive cannot be opened");
    return;
  }
  uint8_t head[kWadyHeaderSize];
  WadyHeader h;
  std::string why;
  std::fseek(f, 0, SEEK_END);
  const long fileSize = std::ftell(f);
  const uint64_t avail = fileSize > 0 && uint64_t(fileSize) > offset ? std::min<uint64_t>(entrySize, uint64_t(fileSize) - offset) : 0;
  if (avail < kWadyHeaderSize || std::fseek(f, long(offset), SEEK_SET) != 0 ||
      std::fread(head, 1, sizeof head, f) != sizeof head) {
    why = "music entry shorter than its 48-byte header";
  }
  if (!why.empty() || !readWadyHeader(head, size_t(std::min<uint64_t>(avail, SIZE_MAX)), h, why)) {
    std::fclose(f);
    reportError(kReportResource, path + ": " + why);
    return;
  }
  if (stream.file) std::fclose(stream.file);
  stream.file = f;
  stream.path = path;
  stream.header = h;
  stream.reportedCut = 0;
  stream.streamActive = 1;
  stream.dataStart = offset + kWadyHeaderSize;
  stream.loopStartPos = stream.dataStart + h.loopStart;
  stream.endPos = stream.dataStart + h.effectiveLoopEnd();
  stream.bytesPerSecond = h.rate * 2 * uint32_t(h.channels);
  stream.decoder.channels = h.channels;
  stream.decoder.setScale(h.scale);
  stream.decoder.left = stream.decoder.right = 0;
  stream.wrapped = 0;

  const size_t bufferBytes = size_t(kStreamSegments) * stream.bytesPerSecond;
  const size_t frames = h.dataLength / uint32_t(h.channels);
  std::fill_n(decodedBuffer(), kDecodedBufferSamples, int16_t(0));
  if (frames < size_t(kStreamSegments) * h.rate) {
    // A short track fits the buffer whole and plays once.
    stream.wholeSound = 1;
    readRaw(stream.dataStart, rawBuffer(), h.dataLength);
    wadyDecode(stream.decoder, rawBuffer(), decodedBuffer(), frames);
    stream.filePos = stream.dataStart + h.dataLength;
  } else {
    stream.wholeSound = 0;
    stream.filePos = stream.dataStart;
    fillFollowingLoop(decodedBuffer(), bufferBytes / 2);
  }
  releaseVoice();
  stream.voice = kit::createStreamVoice(int(h.rate), h.channels, bufferBytes);
  if (stream.voice >= 0) {
    kit::writeStreamVoice(stream.voice, 0, decodedBuffer(), bufferBytes);
    kit::setStreamPosition(stream.voice, 0);
    kit::playSound(stream.voice, stream.wholeSound == 0, false);
    stream.writeSegment = 0;
  }
  stream.frameCounter = 0;
  stream.streamState = 1;
}

void stopStream() {
  if (!stream.streamActive) return;
  stream.streamActive = 0;
  releaseVoice();
  if (stream.file) std::fclose(stream.file);
  stream.file = nullptr;
  stream.streamState = 0;
}

void pauseStream() {
  if (stream.voice >= 0) kit::stopSound(stream.voice);
  stream.streamState = 2;
}

void resumeStream() {
  if (stream.voice >= 0) kit::playSound(stream.voice, stream.wholeSound == 0, false);
  stream.streamState = 1;
}

void startStreamFade(int speed) {
  stream.fadeLevel = speed;
  stream.fadeSpeed = speed;
}

void applyStreamVolume(int master, int music, bool audible) {
  int a = 5420 - master * music / 12;
  int extra = stream.fadeLevel != 0 ? a * stream.fadeLevel / 1000 : 0;
  if (!audible) extra = 9999 - a;
  if (master == 0 || music == 0) {
    a = 9999;
    extra = 0;
  }
  if (stream.voice >= 0) kit::setStreamVolume(stream.voice, -(a + extra));
}

void serviceStream() {
  if (!stream.deviceReady || stream.voice < 0 || !stream.streamActive) return;
  if (stream.fadeLevel != 0) {
    stream.fadeLevel += stream.fadeSpeed;
    if (stream.fadeLevel > 1000) {
      stopStream();
      stream.fadeLevel = 0;
      return;
    }
  }
  if (stream.wholeSound) return;
  if (++stream.frameCounter < 8) return;
  const size_t bps = stream.bytesPerSecond;
  const int playing = int(kit::streamPlayCursor(stream.voice) / bps) % kStreamSegments;
  while (playing != stream.writeSegment) {
    int16_t* dst = decodedBuffer();
    fillFollowingLoop(dst, bps / 2);
    kit::writeStreamVoice(stream.voice, size_t(stream.writeSegment) * bps, dst, bps);
    stream.writeSegment = (stream.writeSegment + 1) % kStreamSegments;
  }
}

int64_t streamDataPos() {
  if (!stream.streamActive) return 0;
  return int64_t(stream.filePos - stream.dataStart);
}

}  // namespace velt::sound
