// The global save file and the slot files, built and read byte for byte.
#include "system/save_data.h"

#include <cstdio>
#include <cstring>

#include "core/bytes.h"

namespace velt::system {

namespace {

// Each of the 256 entries is its byte value shifted right eight times, XOR-ing the polynomial
// whenever a 1 bit falls out.
struct CrcTable {
  uint32_t t[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
  }
};

// Writes texts one after the other, each with its terminating zero, never past the block.
struct TextWriter {
  uint8_t* block;
  // Starts at 2 because bytes 0..1 hold the backlog count, which buildHeader writes last.
  size_t pos = 2;
  // false once a text did not fit whole; what fitted stands, the rest is cut.
  bool put(const std::string& s) {
    for (char c : s) {
      if (pos >= kHeaderSize) return false;
      block[pos++] = static_cast<uint8_t>(c);
    }
    // The terminating zero needs a byte of its own inside the block too.
    if (pos >= kHeaderSize) return false;
    block[pos++] = 0;
    return true;
  }
};

// Reads texts in the writer's order. After one text fails, `ok` stays false and every later get
// returns "".
struct TextReader {
  const uint8_t* block;
  size_t pos = 2;
  bool ok = true;
  std::string get() {
    if (!ok) return {};
    // The search stops at the block's end, so a text without its zero fails. At pos == kHeaderSize
    // the length is 0 and the search fails too.
    const void* end = std::memchr(block + pos, 0, kHeaderSize - pos);
    if (!end) {
      ok = false;
      return {};
    }
    const size_t len = static_cast<size_t>(static_cast<const uint8_t*>(end) - (block + pos));
    std::string s(reinterpret_cast<const char*>(block + pos), len);
    pos += len + 1;
    if (pos >= kHeaderSize) pos = kHeaderSize;  // the last text ended on the last byte
    return s;
  }
};

// The header texts in file order, for writing and reading alike.
template <class F>
void walkHeader(SlotHeader& h, F&& f) {
  // Each walk visits 109 fields plus the five copies, 114 texts in all, so an all-empty header
  // fills bytes 2..115 with zeros.
  f(h.label);
  f(h.script);
  for (auto& s : h.callScripts) f(s);
  f(h.background);
  f(h.overlay);
  f(h.mask);
  for (auto& s : h.sprites) f(s);
  f(h.windowText);
  f(h.lastVoice);
  f(h.thumbnailName);
  f(h.message);
  for (auto& s : h.names) f(s);
  f(h.loopEffect);
  for (auto& s : h.objects) f(s);
  f(h.face);
  f(h.windowVariant);
  f(h.speaker);
  f(h.voice);
  f(h.backgroundAnim);
  f(h.backgroundVoice);
  for (auto& s : h.marks) f(s);
  // Five copies of the message follow; read back, they are dropped.
  for (int i = 0; i < 5; ++i) {
    // A local copy, so reading the copies back never overwrites `message`.
    std::string copy = h.message;
    f(copy);
  }
}

// These reinterpret the stored unsigned values as two's-complement signed ones.
int32_t get32s(const uint8_t* p) { return static_cast<int32_t>(get32(p)); }
int16_t get16s(const uint8_t* p) { return static_cast<int16_t>(get16(p)); }

}  // namespace

uint32_t saveChecksum(const uint8_t* data, size_t size) {
  // The table is built on the first call. An empty range gives 0.
  static const CrcTable table;
  uint32_t c = 0;
  for (size_t i = 0; i < size; ++i) c = table.t[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c;
}

void buildGlobalFile(std::vector<uint8_t>& file, const GlobalParts& mem, bool merge) {
  // A file of the wrong size is replaced by zeros, so its first four bytes become zero.
  if (file.size() != kGlobalSize) file.assign(kGlobalSize, 0);
  auto area = [&](size_t at, const uint8_t* src, size_t n) {
    // With merge, memory's bits are OR-ed in, so a flag set in either the old file or memory stays
    // set.
    for (size_t i = 0; i < n; ++i) file[at + i] = merge ? static_cast<uint8_t>(file[at + i] | src[i]) : src[i];
  };
  area(kGlobalReadMarks, mem.readMarks.data(), mem.readMarks.size());
  area(kGlobalSeenFlags, mem.seenFlags.data(), mem.seenFlags.size());
  area(kGlobalThirdFlags, mem.thirdFlags.data(), mem.thirdFlags.size());
  area(kGlobalBits, mem.bits.data(), mem.bits.size());
  // Settings are always overwritten, even with merge.
  for (int i = 0; i < kSettingCount; ++i)
    put32(&file[kGlobalSettings + 4 * static_cast<size_t>(i)], static_cast<uint32_t>(mem.settings[static_cast<size_t>(i)]));
  // The checksum covers bytes 0..68624: the first four bytes, the flag areas and the settings. The
  // global bytes lie after it and are not covered.
  put32(&file[kGlobalChecksum], saveChecksum(file.data(), kGlobalChecksum));
  std::memcpy(&file[kGlobalBytes], mem.globalBytes.data(), mem.globalBytes.size());
}

bool checkGlobalFile(const uint8_t* data, size_t size, std::string& why) {
  if (size != kGlobalSize) {
    why = "is " + std::to_string(size) + " bytes, not " + std::to_string(kGlobalSize);
    return false;
  }
  if (saveChecksum(data, kGlobalChecksum) != get32(data + kGlobalChecksum)) {
    why = "checksum does not match";
    return false;
  }
  return true;
}

// No bounds are checked here. It expects a buffer that has passed checkGlobalFile.
void readGlobalFile(const uint8_t* data, GlobalParts& out) {
  std::memcpy(out.readMarks.data(), data + kGlobalReadMarks, out.readMarks.size());
  std::memcpy(out.seenFlags.data(), data + kGlobalSeenFlags, out.seenFlags.size());
  std::memcpy(out.thirdFlags.data(), data + kGlobalThirdFlags, out.thirdFlags.size());
  std::memcpy(out.bits.data(), data + kGlobalBits, out.bits.size());
  for (int i = 0; i < kSettingCount; ++i)
    out.settings[static_cast<size_t>(i)] = get32s(data + kGlobalSettings + 4 * static_cast<size_t>(i));
  std::memcpy(out.globalBytes.data(), data + kGlobalBytes, out.globalBytes.size());
}

void buildHeader(const SlotHeader& h, uint8_t* block, int* written) {
  // Zeroing first leaves every byte after the last text as zero.
  std::memset(block, 0, kHeaderSize);
  TextWriter w{block};
  bool fits = true;
  // `fits` ends false if any header text was cut. In that case no backlog entry is written and the
  // count is 0.
  walkHeader(const_cast<SlotHeader&>(h), [&](std::string& s) { fits = w.put(s) && fits; });
  int count = 0;
  // An entry counts only when it ended at or before the last position of the block; the one
  // that crossed it may stand cut off behind the counted ones.
  for (size_t i = 0; fits && i < h.backlog.size() && count < 0xFFFF; ++i) {
    const SavedLogEntry& e = h.backlog[i];
    const bool whole = w.put(e.sprites) && w.put(e.background) && w.put(e.speakerVoice) && w.put(e.text);
    if (!whole || w.pos > 32767) break;
    ++count;
  }
  // The count goes into bytes 0..1, which TextWriter left free.
  put16(block, static_cast<uint32_t>(count));
  if (written) *written = count;
}

bool parseHeader(const uint8_t* block, SlotHeader& h, std::string& why) {
  // Parsing goes into a local record, so `h` changes only on success.
  SlotHeader out;
  TextReader r{block};
  walkHeader(out, [&](std::string& s) { s = r.get(); });
  if (!r.ok) {
    why = "a header text has no end inside the header block";
    return false;
  }
  // The count may be any 16-bit value. Parsing fails as soon as the texts run out before that many
  // entries.
  const int count = get16(block);
  for (int i = 0; i < count; ++i) {
    SavedLogEntry e;
    e.sprites = r.get();
    e.background = r.get();
    e.speakerVoice = r.get();
    e.text = r.get();
    if (!r.ok) {
      why = "the header block holds fewer than the " + std::to_string(count) + " backlog entries it counts";
      return false;
    }
    out.backlog.push_back(std::move(e));
  }
  h = std::move(out);
  return true;
}

size_t slotFileSize(int thumbW, int thumbH) {
  // Negative sizes count as 0. A 160x120 thumbnail gives 160*120*4 + 100018 = 176818 bytes.
  return static_cast<size_t>(thumbW > 0 ? thumbW : 0) * static_cast<size_t>(thumbH > 0 ? thumbH : 0) * 4 + kSlotFixed;
}

std::vector<uint8_t> buildSlotFile(const SlotHeader& h, const std::vector<uint8_t>& thumbnail, int thumbW,
                                   int thumbH, const SlotVars& vars) {
  // The file starts zeroed, so a thumbnail shorter than W*H*4 leaves zeros after it.
  std::vector<uint8_t> file(slotFileSize(thumbW, thumbH), 0);
  buildHeader(h, file.data());
  const size_t thumbBytes = file.size() - kSlotFixed;
  if (!thumbnail.empty()) std::memcpy(file.data() + kHeaderSize, thumbnail.data(), std::min(thumbBytes, thumbnail.size()));
  // `p` is the start of the variable blocks, right after the thumbnail. readSlotFile finds the
  // same place from the file's end.
  uint8_t* p = file.data() + kHeaderSize + thumbBytes;
  // V and L keep only the low 16 bits of each value.
  for (size_t i = 0; i < 10000; ++i) put16(p + kVarV + 2 * i, static_cast<uint16_t>(vars.V[i]));
  std::memcpy(p + kVarB, vars.B.data(), 30000);
  std::memcpy(p + kVarF, vars.F.data(), 1250);
  for (size_t i = 0; i < 1000; ++i) {
    put32(p + kVarD + 4 * i, static_cast<uint32_t>(vars.D[i]));
    put32(p + kVarR + 4 * i, static_cast<uint32_t>(vars.R[i]));
    put16(p + kVarL + 2 * i, static_cast<uint16_t>(vars.L[i]));
    // The 2000 bytes after L's values hold a copy of S0..S499. readSlotFile never reads this copy.
    if (i < 500) put32(p + kVarL + 2000 + 4 * i, static_cast<uint32_t>(vars.S[i]));
    put32(p + kVarS + 4 * i, static_cast<uint32_t>(vars.S[i]));
  }
  return file;
}

bool readSlotFile(const uint8_t* data, size_t size, int thumbW, int thumbH, const SlotLimits& limits,
                  SlotHeader& h, SlotVars& vars, std::string& why) {
  const size_t want = slotFileSize(thumbW, thumbH);
  // The thumbnail size is fixed by the caller, so the exact size is the first check.
  if (size != want) {
    why = "is " + std::to_string(size) + " bytes, not the " + std::to_string(want) + " of a " +
          std::to_string(thumbW) + "x" + std::to_string(thumbH) + " thumbnail";
    return false;
  }
  SlotHeader header;
  if (!parseHeader(data, header, why)) return false;
  const uint8_t* p = data + size - kVarBlocks;
  // S values are read straight from the file, so every check runs before anything reaches `vars`.
  auto s = [&](int n) { return get32s(p + kVarS + 4 * static_cast<size_t>(n)); };
  auto bad = [&](const char* what, int n, int lo, int hi) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s (S%d = %d) is outside %d..%d", what, n, s(n), lo, hi);
    why = buf;
    return false;
  };
  if (s(800) < 0 || s(800) > limits.maxCallDepth) return bad("the call depth", 800, 0, limits.maxCallDepth);
  // Saved in a choice menu the level is one below the open block, so -1 may stand.
  if (s(801) < -1 || s(801) > limits.maxBlockDepth) return bad("the block level", 801, -1, limits.maxBlockDepth);
  if (s(802) < 0 || s(802) > limits.codeCapacity) return bad("the read position", 802, 0, limits.codeCapacity);
  for (int n = 810; n <= 849; ++n)
    if (s(n) < 0 || s(n) > limits.codeCapacity) return bad("a call or block stack entry", n, 0, limits.codeCapacity);
  // The line number must fit in 24 bits (0..0xFFFFFF).
  if (s(850) < 0 || s(850) > 0xFFFFFF) return bad("the line of the read position", 850, 0, 0xFFFFFF);
  if (header.script.empty()) {
    why = "names no script";
    return false;
  }
  // Each call level 0..S800-1 must name its script. S800 has already been limited to maxCallDepth.
  for (int i = 0; i < s(800); ++i)
    if (header.callScripts[static_cast<size_t>(i)].empty()) {
      why = "names no script for call level " + std::to_string(i);
      return false;
    }
  for (size_t i = 0; i < 10000; ++i) vars.V[i] = get16s(p + kVarV + 2 * i);
  std::memcpy(vars.B.data(), p + kVarB, 30000);
  std::memcpy(vars.F.data(), p + kVarF, 1250);
  for (size_t i = 0; i < 1000; ++i) {
    vars.D[i] = get32s(p + kVarD + 4 * i);
    vars.R[i] = get32s(p + kVarR + 4 * i);
    vars.L[i] = get16s(p + kVarL + 2 * i);
    vars.S[i] = get32s(p + kVarS + 4 * i);
  }
  // `h` and `vars` are written only after every check has passed.
  h = std::move(header);
  return true;
}

std::string slotLabel(const uint8_t* data, size_t size) {
  // A buffer shorter than the header block gives "", as does a label with no terminating zero.
  if (size < kHeaderSize) return {};
  TextReader r{data};
  std::string s = r.get();
  return r.ok ? s : std::string();
}

std::string slotFileName(int n) {
  char buf[32];
  // %02d pads to two digits at least: 5 becomes save05.sav and 123 becomes save123.sav.
  std::snprintf(buf, sizeof buf, "save%02d.sav", n);
  return buf;
}

}  // namespace velt::system
