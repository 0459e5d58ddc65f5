// Sound file decoders: Ogg Vorbis (libvorbisfile), MP3 (libmpg123) and WAV, whole files
// from memory into 16-bit PCM.
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "kit/audio.h"
#include "kit/audio_local.h"

namespace velt::kit {
namespace {

// Little-endian reads from unaligned bytes.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// More than two channels are folded to their first two; one stays one.
int keptChannels(int channels) { return channels >= 2 ? 2 : 1; }

// ---- Ogg Vorbis ----

struct MemFile {
  // A read position over a caller-owned buffer, handed to vorbisfile's callbacks; pos stays within
  // 0..size.
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Copies up to size * n bytes and returns whole items: size 4, n 3 with 10 bytes left copies 10
// and returns 2.
size_t memRead(void* dst, size_t size, size_t n, void* src) {
  auto* f = static_cast<MemFile*>(src);
  if (size == 0) return 0;
  const size_t want = size * n;
  const size_t got = std::min(want, f->size - f->pos);
  std::memcpy(dst, f->data + f->pos, got);
  f->pos += got;
  return got / size;
}

int memSeek(void* src, ogg_int64_t off, int whence) {
  auto* f = static_cast<MemFile*>(src);
  // The seek base comes from whence: the start, the current position or the end.
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(f->pos) : ogg_int64_t(f->size);
  const ogg_int64_t to = base + off;
  // A seek outside the buffer fails with -1 and leaves pos as it was; exactly size is allowed.
  if (to < 0 || to > ogg_int64_t(f->size)) return -1;
  f->pos = size_t(to);
  return 0;
}

long memTell(void* src) { return long(static_cast<MemFile*>(src)->pos); }

// Walks the Ogg pages: -> false when the data ends inside a page or its last page does not
// close the stream, that is when the file was cut short.
bool oggComplete(const uint8_t* data, size_t size) {
  size_t pos = 0;
  bool lastEos = false;
  while (pos < size) {
    // Every page has to begin with "OggS" and a full 27-byte header.
    if (size - pos < 27 || std::memcmp(data + pos, "OggS", 4) != 0) return false;
    // Byte 26 is the segment count, followed by that many lacing values.
    const size_t segs = data[pos + 26];
    if (size - pos < 27 + segs) return false;
    size_t body = 0;
    // The body length is the sum of the lacing values: 255 and 10 give 265.
    for (size_t i = 0; i < segs; ++i) body += data[pos + 27 + i];
    const size_t pageEnd = pos + 27 + segs + body;
    if (pageEnd > size) return false;
    // Bit 4 of the header type flags end of stream; only the last page's flag counts.
    lastEos = (data[pos + 5] & 4) != 0;
    pos = pageEnd;
  }
  return lastEos;
}

}  // namespace

bool decodeOgg(const uint8_t* data, size_t size, DecodedSound& out, std::string& why) {
  MemFile mf{data, size, 0};
  // There is no close callback, since the memory belongs to the caller.
  ov_callbacks cb{memRead, memSeek, nullptr, memTell};
  OggVorbis_File vf;
  if (ov_open_callbacks(&mf, &vf, nullptr, 0, cb) != 0) {
    why = "not an Ogg Vorbis file that can be read (damaged or cut short headers)";
    return false;
  }
  // -1 asks for the current link's info.
  const vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels < 1 || info->rate < 1 || info->rate > kMaxSoundRate) {
    ov_clear(&vf);
    why = "Ogg Vorbis file with an unusable channel count or rate";
    return false;
  }
  const int inCh = info->channels;
  // With more than two channels, only the first two pcm arrays are read below.
  out.channels = keptChannels(inCh);
  out.rate = int(info->rate);
  out.samples.clear();
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  // Reserves only when the length is known and within the limit.
  if (total > 0 && size_t(total) <= kMaxSoundFrames) out.samples.reserve(size_t(total) * size_t(out.channels));
  bool damaged = false;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    // Up to 4096 frames per call, as one float array per channel.
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n == 0) break;
    if (n == OV_HOLE) {
      damaged = true;  // a gap in the data: keep what follows it
      continue;
    }
    if (n < 0) {
      damaged = true;
      break;
    }
    const vorbis_info* now = ov_info(&vf, section);
    if (!now || now->channels != inCh) {  // a chained stream of another shape
      damaged = true;
      break;
    }
    // The limit is checked before appending, so memory never grows past kMaxSoundFrames.
    if (out.samples.size() / size_t(out.channels) + size_t(n) > kMaxSoundFrames) {
      ov_clear(&vf);
      why = "Ogg Vorbis file longer than the engine plays";
      return false;
    }
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < out.channels; ++c) {
        // 1.0 becomes 32768 and is clipped to 32767; 0.5 becomes 16384.
        const float v = std::clamp(pcm[c][i] * 32768.0f, -32768.0f, 32767.0f);
        out.samples.push_back(int16_t(std::lrint(v)));
      }
  }
  ov_clear(&vf);
  // The empty check comes first so it can give its own message.
  if (out.samples.empty()) {
    why = damaged ? "Ogg Vorbis data damaged or cut short before any sound" : "Ogg Vorbis file without sound";
    return false;
  }
  // Damage or a truncated page structure rejects the whole file, even with sound decoded.
  if (damaged || !oggComplete(data, size)) {
    why = "Ogg Vorbis data damaged or cut short";
    return false;
  }
  return true;
}

// ---- MP3 ----

bool decodeMp3(const uint8_t* data, size_t size, DecodedSound& out, std::string& why) {
  static std::once_flag once;
  // The library is initialised once per process, safely across threads.
  std::call_once(once, [] { mpg123_init(); });
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) {
    why = "MP3 decoder cannot start";
    return false;
  }
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // format_none, then every rate with signed 16-bit mono or stereo, so the output is always 16-bit
  // at the file's own rate.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  // The whole file is fed at once, so MPG123_NEED_MORE later means the input is used up.
  if (mpg123_open_feed(mh) != MPG123_OK || mpg123_feed(mh, data, size) != MPG123_OK) {
    mpg123_delete(mh);
    why = "MP3 decoder cannot take the data";
    return false;
  }
  out.samples.clear();
  out.channels = 0;
  out.rate = 0;
  int inCh = 0;
  // 8192 samples, that is 16384 bytes per read.
  std::vector<int16_t> buf(8192);
  bool damaged = false;
  for (;;) {
    size_t done = 0;
    const int r = mpg123_read(mh, reinterpret_cast<unsigned char*>(buf.data()), buf.size() * 2, &done);
    // The first MPG123_NEW_FORMAT sets the shape; a later, different shape counts as damage.
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int ch = 0, enc = 0;
      mpg123_getformat(mh, &rate, &ch, &enc);
      if (out.rate && (rate != out.rate || ch != inCh)) {  // a change of shape mid-file
        damaged = true;
        break;
      }
      out.rate = int(rate);
      inCh = ch;
      out.channels = keptChannels(ch);
    }
    // inCh guards against bytes arriving before any format is known.
    if (done && inCh > 0) {
      // 16384 bytes of stereo make 4096 frames.
      const size_t frames = done / 2 / size_t(inCh);
      if (out.samples.size() / size_t(out.channels) + frames > kMaxSoundFrames) {
        mpg123_delete(mh);
        why = "MP3 file longer than the engine plays";
        return false;
      }
      for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < out.channels; ++c) out.samples.push_back(buf[f * size_t(inCh) + size_t(c)]);
    }
    // Data that arrived with MPG123_NEW_FORMAT has already been appended above.
    if (r == MPG123_OK || r == MPG123_NEW_FORMAT) continue;
    if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
    damaged = true;
    break;
  }
  mpg123_delete(mh);
  if (out.samples.empty() || out.rate < 1 || out.rate > kMaxSoundRate) {
    why = "not an MP3 file that can be read";
    return false;
  }
  if (damaged) {
    why = "MP3 data damaged";
    return false;
  }
  return true;
}

// ---- WAV ----

bool decodeWav(const uint8_t* data, size_t size, DecodedSound& out, std::string& why) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    why = "not a WAV file";
    return false;
  }
  int format = 0, channels = 0, bits = 0, block = 0;
  uint32_t rate = 0;
  const uint8_t* pcm = nullptr;
  size_t pcmSize = 0;
  // Chunks follow the 12-byte RIFF header, each starting with an 8-byte id and length.
  size_t pos = 12;
  while (pos + 8 <= size) {
    const uint32_t len = le32(data + pos + 4);
    const uint8_t* body = data + pos + 8;
    const size_t avail = size - pos - 8;
    if (std::memcmp(data + pos, "fmt ", 4) == 0) {
      // The format chunk needs at least 16 bytes, all inside the data.
      if (len < 16 || len > avail) {
        why = "WAV format chunk cut short";
        return false;
      }
      format = le16(body);
      channels = le16(body + 2);
      rate = le32(body + 4);
      // Field offsets in the format chunk: 0 format, 2 channels, 4 rate, 12 block align, 14 bits.
      block = le16(body + 12);
      bits = le16(body + 14);
      if (format == 0xFFFE && len >= 26) format = le16(body + 24);  // extensible: the sub-format
    } else if (std::memcmp(data + pos, "data", 4) == 0) {
      pcm = body;
      // The walk ends at the first data chunk, so only a format chunk before it is seen.
      pcmSize = std::min<size_t>(len, avail);  // a cut-short data chunk keeps what is there
      break;
    }
    // A chunk longer than the remaining bytes ends the walk.
    if (len > avail) break;
    // Odd lengths carry a pad byte: length 5 moves on by 14 bytes.
    pos += 8 + size_t(len) + (len & 1);
  }
  if (!format) {
    why = "WAV file without a format chunk";
    return false;
  }
  if (!pcm) {
    why = "WAV file without sample data";
    return false;
  }
  const bool intPcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool floatPcm = format == 3 && bits == 32;
  if (!intPcm && !floatPcm) {
    why = "WAV encoding not supported (PCM 8/16/24/32-bit or 32-bit float only)";
    return false;
  }
  // The block align has to match: stereo 24-bit needs 6.
  if (channels < 1 || channels > 8 || rate < 1 || rate > uint32_t(kMaxSoundRate) || block != channels * (bits / 8)) {
    why = "WAV format chunk with impossible values";
    return false;
  }
  // A partial trailing frame is dropped.
  const size_t frames = pcmSize / size_t(block);
  if (frames == 0) {
    why = "WAV file without sound";
    return false;
  }
  if (frames > kMaxSoundFrames) {
    why = "WAV file longer than the engine plays";
    return false;
  }
  out.channels = keptChannels(channels);
  out.rate = int(rate);
  out.samples.resize(frames * size_t(out.channels));
  const int bytes = bits / 8;
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < out.channels; ++c) {
      // Sample c of frame f; with more than two channels, the ones past the first two are skipped.
      const uint8_t* s = pcm + f * size_t(block) + size_t(c * bytes);
      int v = 0;
      if (floatPcm) {
        float x;
        std::memcpy(&x, s, 4);
        // NaN and infinity become silence.
        if (!std::isfinite(x)) x = 0;
        v = int(std::lrint(std::clamp(x * 32768.0f, -32768.0f, 32767.0f)));
      } else if (bits == 8) {
        // 8-bit samples are unsigned around 128: 0 gives -32768, 128 gives 0 and 255 gives 32512.
        v = (int(s[0]) - 128) << 8;
      } else {
        // 16-bit reads at s, 24-bit at s + 1 and 32-bit at s + 2, dropping the low bytes.
        v = int16_t(le16(s + bytes - 2));  // the top 16 bits
      }
      out.samples[f * size_t(out.channels) + size_t(c)] = int16_t(v);
    }
  return true;
}

bool decodeSound(const uint8_t* data, size_t size, DecodedSound& out, std::string& why) {
  // The format is told by the leading bytes; a null or empty buffer is rejected first.
  if (!data || size == 0) {
    why = "empty sound file";
    return false;
  }
  if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return decodeOgg(data, size, out, why);
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
    return decodeWav(data, size, out, why);
  // MP3: an ID3 tag or a frame sync at the start.
  if ((size >= 3 && std::memcmp(data, "ID3", 3) == 0) || (size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0))
    return decodeMp3(data, size, out, why);
  why = "not a sound file the engine knows (Ogg Vorbis, MP3 or WAV)";
  return false;
}

// On failure samples, channels and rate are left untouched.
bool decodeSoundData(const uint8_t* data, size_t size, std::vector<int16_t>& samples, int& channels, int& rate,
                     std::string& why) {
  DecodedSound d;
  if (!decodeSound(data, size, d, why)) return false;
  samples = std::move(d.samples);
  channels = d.channels;
  rate = d.rate;
  return true;
}

// A 44-byte header followed by the samples.
std::vector<uint8_t> encodeWav(const int16_t* samples, size_t frames, int channels, int rate) {
  const size_t dataBytes = frames * size_t(channels) * 2;
  std::vector<uint8_t> out(44 + dataBytes);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  std::memcpy(out.data(), "RIFF", 4);
  put32(4, uint32_t(36 + dataBytes));
  std::memcpy(out.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, uint32_t(channels));
  put32(24, uint32_t(rate));
  // Byte rate: 22050 Hz mono gives 44100.
  put32(28, uint32_t(rate * channels * 2));
  put16(32, uint32_t(channels * 2));
  put16(34, 16);
  std::memcpy(out.data() + 36, "data", 4);
  put32(40, uint32_t(dataBytes));
  // Each sample is written as its 16-bit two's complement bits, low byte first, whatever the host
  // order.
  for (size_t i = 0; i < frames * size_t(channels); ++i) put16(44 + 2 * i, uint16_t(samples[i]));
  return out;
}

}  // namespace velt::kit
