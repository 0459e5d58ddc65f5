// The kit's sound: one mixer on one audio device, sound handles, the stream voice.
//
// The mixer runs at 44,100 Hz, stereo, signed 16-bit, and resamples whatever it plays
// (linear interpolation, exact integer stepping, so a mix is the same on every run). Sounds
// are decoded whole when they are loaded (Ogg Vorbis, MP3, WAV); the device callback only
// mixes what is already in memory. In a headless run there is no device: the mix advances
// with the virtual clock, and with Options::audioOut it is written to a WAV file.
//
// Handles are ints, -1 none; sound handles and stream voices share one handle space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velt::kit {

constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;
constexpr int kMaxSoundRate = 192000;
// Longest sound we agree to decode into memory (a damaged or hostile file must not take all
// memory): 20 minutes at 48 kHz.
constexpr size_t kMaxSoundFrames = size_t(48000) * 60 * 20;

// The volume curve of sound handles: volume v (0..255) scales the amplitude by
//   gain(v) = v * v / 65025          (0 silent, 255 unchanged)
// which is close to how loud people hear a slider's steps. The mixer applies it as a 16.16
// fixed-point factor: soundGainQ16(v) = v * v * 65536 / 65025 (rounded down).
int soundGainQ16(int volume);
// The stream voice's volume in hundredths of a decibel (0 full, -10000 silent):
//   gain = 10 ^ (centiDb / 2000), and exactly 0 at -10000 or below.
int streamGainQ16(int centiDb);

// Opens the device (or, headless, the virtual one). -> false when there is no sound device;
// every call below then still works on handles, but nothing is heard.
bool soundInit();
void soundShutdown();
bool soundReady();

// Decoding. -> handle, or -1 with soundError() saying why. Ogg Vorbis, MP3 and WAV (PCM 8,
// 16, 24 or 32-bit, or 32-bit float) are told apart by their content.
int loadSoundFile(const std::string& path);
int loadSoundMemory(const uint8_t* data, size_t size);
int loadSoundMemory(const std::vector<uint8_t>& data);
// Interleaved 16-bit samples as they are (tests, generated sounds).
int loadSoundPcm(const int16_t* samples, size_t frames, int channels, int rate);
const std::string& soundError();  // the reason of the last failed load

// A sound file decoded into interleaved 16-bit PCM without making a handle (tools), and
// 16-bit PCM as a WAV file's bytes.
bool decodeSoundData(const uint8_t* data, size_t size, std::vector<int16_t>& samples, int& channels, int& rate,
                     std::string& why);
std::vector<uint8_t> encodeWav(const int16_t* samples, size_t frames, int channels, int rate);

// Plays from the start (or, with fromStart false, from where it stopped). Looped sounds
// jump back to their loop-back position at the end.
void playSound(int handle, bool loop, bool fromStart = true);
void stopSound(int handle);  // keeps the position
bool soundPlaying(int handle);
void setSoundVolume(int handle, int volume);  // 0..255, see soundGainQ16
int soundVolume(int handle);                  // -1 for a bad handle
void setSoundLoopPos(int handle, int ms);     // where a looped sound resumes
void deleteSound(int handle);                 // no-op for -1 or a freed handle
void deleteAllSounds();
int soundCount();                             // live handles (tests)

// The stream voice: a looping buffer of `bytes` bytes of 16-bit PCM at `rate` with
// `channels` (1 or 2), zero at first, that the engine refills while it plays. -> handle or -1.
int createStreamVoice(int rate, int channels, size_t bytes);
// Copies into the buffer at a byte offset (clipped to the buffer).
void writeStreamVoice(int handle, size_t offset, const void* data, size_t bytes);
void setStreamPosition(int handle, size_t byteOffset);
size_t streamPlayCursor(int handle);      // byte offset being played
void setStreamVolume(int handle, int centiDb);
int streamVolume(int handle);

// Movies play their sound through the mixer at this volume (0..10000, the movie scale).
void setMovieSoundVolume(int volume);
int movieSoundVolume();

// Headless: mixes up to virtual time `ms` (called by the headless clock).
void mixUntil(int64_t ms);
// Frames mixed so far (tests).
int64_t mixedFrames();
// Mixes `frames` stereo frames into `out` at once, as the device callback does (tests and
// benchmarks; not while a device is open).
void mixInto(int16_t* out, int frames);

}  // namespace velt::kit
