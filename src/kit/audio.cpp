// The kit's mixer: sound handles and stream voices mixed into 44.1 kHz stereo, on the SDL
// audio device or, headless, on the virtual clock into an optional WAV file.
//
// Threads: with a device, SDL calls mixCallback on its audio thread. The mixer's shared
// state (the voice table) is guarded by `mixer.lock`; the engine's calls take it only for
// the few instructions that change a voice, never while decoding or freeing, and the
// callback neither allocates nor decodes.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "kit/audio.h"
#include "kit/audio_local.h"
#include "kit/kit.h"
#include "kit/kit_local.h"

namespace velt::kit {
namespace {

// Mixing works in blocks of at most this many frames because acc and out are sized to it, and
// longer requests are split into pieces of this size.
constexpr int kChunkFrames = 4096;  // the largest block mixed at once

// One slot of the handle table, holding a decoded sound or a stream ring buffer with its play
// state; a slot whose live is false is free for the next addVoice.
struct Voice {
  bool live = false;
  bool isStream = false;
  // Holds frames * channels samples; a stream voice's buffer is overwritten in place by
  // writeStreamVoice while it plays.
  std::vector<int16_t> samples;  // interleaved; a stream voice's ring buffer
  int channels = 1;
  // Source rate; when it differs from kMixRate, mixVoice steps through the source with frac
  // instead of frame by frame.
  int rate = kMixRate;
  size_t frames = 0;
  // Play state.
  bool playing = false;
  bool loop = false;
  // Reaching frames ends a voice that does not loop, and playSound restarts from 0 when it finds
  // pos there.
  size_t pos = 0;       // frame
  // With rate 22050 each mixed frame adds 22050 here, so pos moves on by one frame every second
  // mixed frame.
  uint32_t frac = 0;    // 0..kMixRate-1: how far towards the next frame, in 1/44100 frames
  // Frame a looping voice jumps back to at its end; a value at or past frames makes it jump to 0
  // instead.
  size_t loopFrame = 0;
  // 0..255 for sound handles, or hundredths of a decibel (-10000..0) after setStreamVolume; only
  // gain is read by the mixer.
  int volume = 255;
  // 65536 leaves the amplitude unchanged; 0 makes mixVoice only advance the position.
  int gain = 65536;     // 16.16
};

struct Mixer {
  std::mutex lock;
  std::vector<Voice> voices;  // by handle
  bool ready = false;
  SDL_AudioDeviceID device = 0;
  std::vector<int32_t> acc;   // mix accumulator, kChunkFrames * 2
  std::vector<int16_t> out;   // headless chunk
  // Frames mixed since soundInit; mixUntil compares it with the frames due at a virtual time.
  int64_t mixed = 0;          // frames mixed (headless)
  std::FILE* wav = nullptr;
  // Sample bytes written after the 44-byte header, used when soundShutdown rewrites the header.
  uint64_t wavBytes = 0;
  // Only stored here and handed back by movieSoundVolume.
  int movieVolume = 10000;
  // The reason of the last failed load, kept until the next failure overwrites it.
  std::string error;
};
Mixer mixer;

// Returns null for a negative, out-of-range or freed handle; the pointer must be used under the
// lock, since addVoice can grow the vector and move the voices.
Voice* voiceAt(int h) {
  if (h < 0 || size_t(h) >= mixer.voices.size() || !mixer.voices[size_t(h)].live) return nullptr;
  return &mixer.voices[size_t(h)];
}

// Adds `frames` frames of one voice into the accumulator, advancing it.
void mixVoice(Voice& v, int32_t* acc, int frames) {
  const int16_t* s = v.samples.data();
  const int ch = v.channels;
  const int64_t g = v.gain;
  const bool stereo = ch == 2;
  int i = 0;
  // Each pass handles either a run of same-rate frames or one resampled frame, until the block is
  // full or the voice stops.
  while (i < frames && v.playing) {
    // At the end a voice that does not loop stops with pos pinned to frames; an empty voice stops
    // even when looping, so this loop cannot spin without progress.
    if (v.pos >= v.frames) {
      if (!v.loop || v.frames == 0) {
        v.playing = false;
        v.pos = v.frames;
        v.frac = 0;
        break;
      }
      // frac is kept, so the fractional step carries across the loop point.
      v.pos = v.loopFrame < v.frames ? v.loopFrame : 0;
    }
    if (g == 0) {  // silent: only the position moves
      if (v.rate == kMixRate) {
        // The run stops at the voice's end, so the next pass handles the stop or the wrap.
        const size_t n = std::min<size_t>(size_t(frames - i), v.frames - v.pos);
        v.pos += n;
        i += int(n);
      } else {
        // A silent resampled voice steps one mixed frame per pass exactly as an audible one does,
        // so muting does not shift where it is.
        v.frac += uint32_t(v.rate);
        v.pos += v.frac / kMixRate;
        v.frac %= kMixRate;
        ++i;
      }
      continue;
    }
    if (v.rate == kMixRate) {
      // The run is bounded both by the room left in the block and by the frames left in the voice.
      const size_t n = std::min<size_t>(size_t(frames - i), v.frames - v.pos);
      const int16_t* p = s + v.pos * size_t(ch);
      int32_t* a = acc + 2 * i;
      if (stereo) {
        for (size_t k = 0; k < n; ++k) {
          // Q16 scaling: 10000 at volume 128 (gain 16512) gives 165120000 >> 16 = 2519.
          a[2 * k] += int32_t((p[2 * k] * g) >> 16);
          a[2 * k + 1] += int32_t((p[2 * k + 1] * g) >> 16);
        }
      } else {
        for (size_t k = 0; k < n; ++k) {
          // A mono frame goes to left and right at the same level.
          const int32_t m = int32_t((p[k] * g) >> 16);
          a[2 * k] += m;
          a[2 * k + 1] += m;
        }
      }
      v.pos += n;
      i += int(n);
      continue;
    }
    // Resampling: linear between this frame and the next (the loop start when looping).
    size_t next = v.pos + 1;
    // Past the last frame it interpolates towards the loop start when looping, otherwise towards
    // the same frame, so the tail holds its value.
    if (next >= v.frames) next = v.loop ? (v.loopFrame < v.frames ? v.loopFrame : 0) : v.pos;
    // Weight of the next frame, in 1/44100 parts.
    const int64_t w = v.frac;
    for (int c = 0; c < 2; ++c) {
      const int cc = stereo ? c : 0;
      const int64_t a0 = s[v.pos * size_t(ch) + size_t(cc)];
      const int64_t a1 = s[next * size_t(ch) + size_t(cc)];
      // a0 = 0, a1 = 1000 and frac = 22050 give 0 + 1000 * 22050 / 44100 = 500.
      const int64_t x = a0 + (a1 - a0) * w / kMixRate;
      acc[2 * i + c] += int32_t((x * g) >> 16);
    }
    // The source advances rate/44100 frames per mixed frame in exact integers; at 48000 Hz one
    // step moves pos by 1 and leaves frac at 3900.
    v.frac += uint32_t(v.rate);
    v.pos += v.frac / kMixRate;
    v.frac %= kMixRate;
    ++i;
  }
  // A sound that has played its last frame ends now, not at the next block.
  if (v.playing && !v.loop && v.pos >= v.frames) v.playing = false;
}

// Mixes `frames` (at most kChunkFrames) into out. Caller holds the lock.
void mixLocked(int16_t* out, int frames) {
  // The 32-bit accumulator lets several full-scale voices add up without wrapping; only the sum is
  // clipped, below.
  int32_t* acc = mixer.acc.data();
  // Only the frames about to be mixed are cleared.
  std::memset(acc, 0, sizeof(int32_t) * size_t(frames) * 2);
  for (Voice& v : mixer.voices)
    if (v.live && v.playing) mixVoice(v, acc, frames);
  // Two voices at 20000 sum to 40000, which is clipped to 32767.
  for (int i = 0; i < frames * 2; ++i) out[i] = int16_t(std::clamp(acc[i], -32768, 32767));
}

void mixCallback(void*, Uint8* stream, int len) {
  // The lock is held for the whole callback, so an engine change lands between device blocks,
  // never inside one.
  std::lock_guard<std::mutex> g(mixer.lock);
  auto* out = reinterpret_cast<int16_t*>(stream);
  // Four bytes per frame: two channels of 16-bit samples, the format soundInit asks for.
  int frames = len / 4;
  while (frames > 0) {
    // Pieces of at most kChunkFrames, the size of the accumulator.
    const int n = std::min(frames, kChunkFrames);
    mixLocked(out, n);
    out += 2 * n;
    frames -= n;
  }
}

void putLe32(uint8_t* p, uint32_t v) {
  // Little-endian, lowest byte first.
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void wavHeader(uint8_t* h, uint64_t dataBytes) {
  // 16-bit stereo PCM at kMixRate; the data size is capped so the RIFF size d + 36 still fits in
  // 32 bits.
  const uint32_t d = uint32_t(std::min<uint64_t>(dataBytes, 0xFFFFFFFFull - 36));
  std::memcpy(h, "RIFF", 4);
  putLe32(h + 4, d + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putLe32(h + 16, 16);
  // Format tag 1 (PCM) and 2 channels, each as a 16-bit little-endian field.
  h[20] = 1, h[21] = 0, h[22] = 2, h[23] = 0;
  putLe32(h + 24, kMixRate);
  // Byte rate: 4 bytes per frame, 176400 per second.
  putLe32(h + 28, kMixRate * 4);
  // Block align 4 and 16 bits per sample.
  h[32] = 4, h[33] = 0, h[34] = 16, h[35] = 0;
  std::memcpy(h + 36, "data", 4);
  putLe32(h + 40, d);
}

int addVoice(Voice&& v) {
  std::lock_guard<std::mutex> g(mixer.lock);
  // The lowest freed slot is reused before the table grows, so a handle freed by deleteSound can
  // come back from a later load.
  for (size_t i = 0; i < mixer.voices.size(); ++i)
    if (!mixer.voices[i].live) {
      mixer.voices[i] = std::move(v);
      return int(i);
    }
  mixer.voices.push_back(std::move(v));
  return int(mixer.voices.size() - 1);
}

int addDecoded(DecodedSound&& d) {
  Voice v;
  v.live = true;
  v.channels = d.channels;
  v.rate = d.rate;
  // 882 stereo samples make 441 frames.
  v.frames = d.samples.size() / size_t(d.channels);
  v.samples = std::move(d.samples);
  return addVoice(std::move(v));
}

}  // namespace

int soundGainQ16(int volume) {
  const int v = std::clamp(volume, 0, 255);
  // int64 keeps v * v * 65536 from overflowing; 128 gives 16512 (about a quarter), 255 gives
  // 65536.
  return int(int64_t(v) * v * 65536 / 65025);
}

int streamGainQ16(int centiDb) {
  if (centiDb <= -10000) return 0;
  if (centiDb >= 0) return 65536;
  // -2000 gives 6554 (one tenth) and -600 about 32846 (one half).
  return int(std::lround(65536.0 * std::pow(10.0, centiDb / 2000.0)));
}

bool soundInit() {
  // A second init closes the device and the WAV file and drops all handles first.
  soundShutdown();
  // Sized before either branch, so mixUntil and the callback have room for a full block.
  mixer.acc.assign(size_t(kChunkFrames) * 2, 0);
  mixer.out.assign(size_t(kChunkFrames) * 2, 0);
  mixer.mixed = 0;
  if (headless()) {
    const std::string& path = options().audioOut;
    if (!path.empty()) {
      mixer.wav = std::fopen(fromLaunchDir(path).c_str(), "wb");
      // A file that cannot be opened only warns; the headless run goes on without it.
      if (!mixer.wav) {
        std::fprintf(stderr, "velt: %s: cannot write the sound mix\n", path.c_str());
      } else {
        uint8_t h[44];
        // Placeholder header with zero sizes; soundShutdown writes the real one over it.
        wavHeader(h, 0);
        std::fwrite(h, 1, sizeof h, mixer.wav);
        mixer.wavBytes = 0;
      }
    }
    mixer.ready = true;
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = kMixRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = mixCallback;
  // With allowed changes 0, SDL converts if the hardware differs, so the callback always receives
  // the wanted format.
  mixer.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (mixer.device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  mixer.ready = true;
  // The device opens paused; unpausing starts the callbacks.
  SDL_PauseAudioDevice(mixer.device, 0);
  return true;
}

void soundShutdown() {
  if (mixer.device) {
    // Closing the device first stops the callbacks before the voices are dropped.
    SDL_CloseAudioDevice(mixer.device);
    mixer.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (mixer.wav) {
    uint8_t h[44];
    // The final sizes come from wavBytes; the header goes back over the placeholder at offset 0.
    wavHeader(h, mixer.wavBytes);
    std::fseek(mixer.wav, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, mixer.wav);
    std::fclose(mixer.wav);
    mixer.wav = nullptr;
  }
  mixer.ready = false;
  deleteAllSounds();
}

bool soundReady() { return mixer.ready; }

const std::string& soundError() { return mixer.error; }

int loadSoundMemory(const uint8_t* data, size_t size) {
  DecodedSound d;
  std::string why;
  if (!decodeSound(data, size, d, why)) {
    // A failed load leaves every handle as it was.
    mixer.error = why;
    return -1;
  }
  return addDecoded(std::move(d));
}

int loadSoundMemory(const std::vector<uint8_t>& data) { return loadSoundMemory(data.data(), data.size()); }

int loadSoundFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!readFile(path, bytes)) {
    mixer.error = "cannot be read";
    return -1;
  }
  return loadSoundMemory(bytes);
}

int loadSoundPcm(const int16_t* samples, size_t frames, int channels, int rate) {
  // Only mono or stereo, a rate within 1..kMaxSoundRate and at most kMaxSoundFrames frames are
  // taken.
  if ((channels != 1 && channels != 2) || rate < 1 || rate > kMaxSoundRate || frames > kMaxSoundFrames) {
    mixer.error = "unusable sound shape";
    return -1;
  }
  DecodedSound d;
  d.channels = channels;
  d.rate = rate;
  // samples must point to frames * channels values.
  d.samples.assign(samples, samples + frames * size_t(channels));
  return addDecoded(std::move(d));
}

void playSound(int handle, bool loop, bool fromStart) {
  std::lock_guard<std::mutex> g(mixer.lock);
  Voice* v = voiceAt(handle);
  if (!v) return;
  // A sound that played to its end restarts from 0; one stopped midway resumes only with fromStart
  // false.
  if (fromStart || v->pos >= v->frames) {
    v->pos = 0;
    v->frac = 0;
  }
  v->loop = loop;
  v->playing = true;
}

void stopSound(int handle) {
  std::lock_guard<std::mutex> g(mixer.lock);
  if (Voice* v = voiceAt(handle)) v->playing = false;
}

bool soundPlaying(int handle) {
  std::lock_guard<std::mutex> g(mixer.lock);
  Voice* v = voiceAt(handle);
  return v && v->playing;
}

void setSoundVolume(int handle, int volume) {
  std::lock_guard<std::mutex> g(mixer.lock);
  if (Voice* v = voiceAt(handle)) {
    v->volume = std::clamp(volume, 0, 255);
    // The gain is recomputed from the clamped volume, so both fields always agree.
    v->gain = soundGainQ16(v->volume);
  }
}

int soundVolume(int handle) {
  std::lock_guard<std::mutex> g(mixer.lock);
  Voice* v = voiceAt(handle);
  return v ? v->volume : -1;
}

void setSoundLoopPos(int handle, int ms) {
  std::lock_guard<std::mutex> g(mixer.lock);
  // 1500 ms at 22050 Hz gives frame 33075; negative times give 0.
  if (Voice* v = voiceAt(handle)) v->loopFrame = size_t(std::max(ms, 0)) * size_t(v->rate) / 1000;
}

void deleteSound(int handle) {
  std::vector<int16_t> dropped;  // freed after the lock is given back
  {
    std::lock_guard<std::mutex> g(mixer.lock);
    Voice* v = voiceAt(handle);
    if (!v) return;
    // Swapping moves the sample memory into dropped, so it is freed after the lock is released;
    // the reset leaves the slot not live and reusable.
    dropped.swap(v->samples);
    *v = Voice{};
  }
}

void deleteAllSounds() {
  std::vector<Voice> dropped;
  {
    std::lock_guard<std::mutex> g(mixer.lock);
    // The table is left empty, so every handle turns invalid; the old voices are freed at scope
    // end, outside the lock.
    dropped.swap(mixer.voices);
  }
}

int soundCount() {
  std::lock_guard<std::mutex> g(mixer.lock);
  int n = 0;
  for (const Voice& v : mixer.voices) n += v.live;
  return n;
}

int createStreamVoice(int rate, int channels, size_t bytes) {
  if ((channels != 1 && channels != 2) || rate < 1 || rate > kMaxSoundRate) return -1;
  const size_t frameBytes = size_t(channels) * 2;
  // At least one whole frame; the size is rounded down, so 10 bytes of stereo make 2 frames.
  if (bytes < frameBytes || bytes / frameBytes > kMaxSoundFrames) return -1;
  Voice v;
  v.live = true;
  v.isStream = true;
  v.channels = channels;
  v.rate = rate;
  v.frames = bytes / frameBytes;
  // Starts as silence until the engine writes into it.
  v.samples.assign(v.frames * size_t(channels), 0);
  return addVoice(std::move(v));
}

void writeStreamVoice(int handle, size_t offset, const void* data, size_t bytes) {
  std::lock_guard<std::mutex> g(mixer.lock);
  Voice* v = voiceAt(handle);
  // Sound handles are ignored; only stream voices can be written.
  if (!v || !v->isStream) return;
  const size_t size = v->samples.size() * 2;
  if (offset >= size) return;
  // Clipped to the buffer: 100 bytes at offset 4090 of 4096 copy 6.
  bytes = std::min(bytes, size - offset);
  std::memcpy(reinterpret_cast<uint8_t*>(v->samples.data()) + offset, data, bytes);
}

void setStreamPosition(int handle, size_t byteOffset) {
  std::lock_guard<std::mutex> g(mixer.lock);
  Voice* v = voiceAt(handle);
  if (!v) return;
  // Rounded down to a frame and clamped to frames: 4410 bytes of stereo give frame 1102.
  v->pos = std::min(byteOffset / (size_t(v->channels) * 2), v->frames);
  v->frac = 0;
}

size_t streamPlayCursor(int handle) {
  std::lock_guard<std::mutex> g(mixer.lock);
  Voice* v = voiceAt(handle);
  if (!v) return 0;
  // Clamped to the last frame: 1000 stereo frames with pos 1000 give 3996, and an empty voice
  // gives 0.
  return std::min(v->pos, v->frames ? v->frames - 1 : 0) * size_t(v->channels) * 2;
}

void setStreamVolume(int handle, int centiDb) {
  std::lock_guard<std::mutex> g(mixer.lock);
  if (Voice* v = voiceAt(handle)) {
    // The volume field holds hundredths of a decibel here, so streamVolume returns them through
    // soundVolume.
    v->volume = std::clamp(centiDb, -10000, 0);
    v->gain = streamGainQ16(v->volume);
  }
}

int streamVolume(int handle) { return soundVolume(handle); }

void setMovieSoundVolume(int volume) { mixer.movieVolume = std::clamp(volume, 0, 10000); }
int movieSoundVolume() { return mixer.movieVolume; }

void mixUntil(int64_t ms) {
  // Only for a ready headless mixer; with a device, the callback drives the mix.
  if (!mixer.ready || mixer.device) return;
  // The target comes from the total time, so rounding is not accumulated: 10 ms gives 441 frames
  // and 1 ms gives 44.
  const int64_t target = ms * kMixRate / 1000;
  std::lock_guard<std::mutex> g(mixer.lock);
  while (mixer.mixed < target) {
    const int n = int(std::min<int64_t>(target - mixer.mixed, kChunkFrames));
    mixLocked(mixer.out.data(), n);
    if (mixer.wav) {
      // Each frame is written as its 4 bytes in memory.
      std::fwrite(mixer.out.data(), 4, size_t(n), mixer.wav);
      mixer.wavBytes += uint64_t(n) * 4;
    }
    mixer.mixed += n;
  }
}

int64_t mixedFrames() { return mixer.mixed; }

void mixInto(int16_t* out, int frames) {
  // Sizes the accumulator here, so this works even without soundInit.
  if (mixer.acc.size() < size_t(kChunkFrames) * 2) mixer.acc.assign(size_t(kChunkFrames) * 2, 0);
  std::lock_guard<std::mutex> g(mixer.lock);
  while (frames > 0) {
    const int n = std::min(frames, kChunkFrames);
    mixLocked(out, n);
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace velt::kit
