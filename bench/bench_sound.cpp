// Sound: WADY decoding against real time, the mixer's cost for 16 playing voices, and the
// encoder's signal-to-noise ratio on a music clip (the demo's track when it is found).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kit/kit.h"
#include "sound/wady.h"

namespace {

using namespace velt;

constexpr int kRate = 44100;

// Ten seconds of stereo music-like sound: a few notes with harmonics and a little noise.
std::vector<int16_t> clip(int seconds) {
  const size_t frames = size_t(kRate) * size_t(seconds);
  std::vector<int16_t> s(frames * 2);
  uint32_t seed = 5;
  const double notes[] = {261.63, 329.63, 392.0, 523.25, 220.0, 349.23};
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    const double n = notes[(i / 11025) % 6];
    const double env = std::exp(-std::fmod(t, 0.25) * 6);
    seed = seed * 1664525u + 1013904223u;
    const double noise = double(int(seed >> 20) - 2048) * 0.3;
    const double v = env * (6000 * std::sin(2 * M_PI * n * t) + 2000 * std::sin(4 * M_PI * n * t)) +
                     3000 * std::sin(2 * M_PI * 110 * t) + noise;
    s[2 * i] = int16_t(v);
    s[2 * i + 1] = int16_t(v * 0.8);
  }
  return s;
}

// The demo's music if it is there (decoded from Ogg), else the synthetic clip.
std::vector<int16_t> musicClip(int& channels, int& rate) {
  std::vector<uint8_t> bytes;
  std::vector<int16_t> pcm;
  std::string why;
  if (kit::readFile(VELT_SOURCE_DIR "/demo/music/M01.ogg", bytes) &&
      kit::decodeSoundData(bytes.data(), bytes.size(), pcm, channels, rate, why))
    return pcm;
  channels = 2;
  rate = kRate;
  return clip(10);
}

void BM_WadyDecode(benchmark::State& state) {
  const auto pcm = clip(10);
  std::vector<uint8_t> entry;
  std::string why;
  sound::WadyEncodeOptions opt;
  sound::encodeWady(pcm.data(), pcm.size() / 2, 2, kRate, opt, entry, why);
  sound::WadyHeader h;
  sound::readWadyHeader(entry.data(), entry.size(), h, why);
  sound::WadyDecoder d;
  d.channels = 2;
  d.setScale(h.scale);
  std::vector<int16_t> out(pcm.size());
  for (auto _ : state) {
    d.left = d.right = 0;
    sound::wadyDecode(d, entry.data() + sound::kWadyHeaderSize, out.data(), pcm.size() / 2);
    benchmark::DoNotOptimize(out.data());
  }
  // Seconds of audio decoded per second of CPU: the multiple of real time.
  state.counters["x_realtime"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WadyDecode)->Unit(benchmark::kMillisecond);

// Baseline for the mixer: copying one second of the mix format.
void BM_CopyOneSecond(benchmark::State& state) {
  std::vector<int16_t> a(size_t(kRate) * 2, 1), b(a.size());
  for (auto _ : state) {
    std::copy(a.begin(), a.end(), b.begin());
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_CopyOneSecond)->Unit(benchmark::kMicrosecond);

// One second of mix with 16 voices: half at the mix rate, half at 22,050 Hz (resampled),
// mono and stereo, all at partial volume.
void BM_MixSixteenVoices(benchmark::State& state) {
  kit::Options o;
  o.headless = true;
  kit::configure(o);
  kit::soundInit();
  const auto pcm = clip(2);
  std::vector<int16_t> mono(pcm.size() / 2);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = pcm[2 * i];
  std::vector<int> handles;
  for (int i = 0; i < 16; ++i) {
    const int rate = i % 2 ? 22050 : kRate;
    const int h = i % 4 < 2 ? kit::loadSoundPcm(pcm.data(), pcm.size() / 2, 2, rate)
                            : kit::loadSoundPcm(mono.data(), mono.size(), 1, rate);
    kit::setSoundVolume(h, 100 + i * 9);
    kit::playSound(h, true);
    handles.push_back(h);
  }
  std::vector<int16_t> out(size_t(kRate) * 2);
  for (auto _ : state) {
    kit::mixInto(out.data(), kRate);
    benchmark::DoNotOptimize(out.data());
  }
  for (int h : handles) kit::deleteSound(h);
  kit::soundShutdown();
  // The share of one core that mixing takes while it plays.
  state.counters["core_share"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate |
                                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixSixteenVoices)->Unit(benchmark::kMillisecond);

void BM_WadyEncodeSnr(benchmark::State& state) {
  int channels = 0, rate = 0;
  const auto pcm = musicClip(channels, rate);
  const size_t frames = pcm.size() / size_t(channels);
  std::vector<uint8_t> entry;
  std::string why;
  for (auto _ : state) {
    sound::encodeWady(pcm.data(), frames, channels, rate, sound::WadyEncodeOptions{}, entry, why);
    benchmark::DoNotOptimize(entry.data());
  }
  sound::WadyHeader h;
  std::vector<int16_t> back;
  sound::decodeWady(entry.data(), entry.size(), h, back, why);
  state.counters["snr_db"] = sound::signalToNoiseDb(pcm.data(), back.data(), pcm.size());
  state.counters["scale"] = h.scale;
  state.counters["seconds"] = double(frames) / rate;
}
BENCHMARK(BM_WadyEncodeSnr)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
