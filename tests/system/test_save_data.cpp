// The save file formats byte for byte against files built independently from the offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "system/save_data.h"

using namespace velt;
using namespace velt::system;

namespace {

// Writes v little-endian at offset at. f must already be long enough, since operator[] does not
// grow it.
void le32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Takes a 32-bit value but stores only its low 16 bits.
void le16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The common CRC-32 by the bit, start 0 and no final inversion.
uint32_t bitwiseCrc(const uint8_t* p, size_t n) {
  // Reflected polynomial 0xEDB88320, starting from 0 and with no final inversion, so an empty
  // input gives 0.
  uint32_t c = 0;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c;
}

// Sets the first and last entries of several arrays, for example readMarks[65535] and
// globalBytes[9999], so a misplaced offset or size shows up at either edge. The negative setting
// checks that signed values survive the round trip.
GlobalParts sampleGlobal() {
  GlobalParts g;
  g.readMarks[0] = 0x01;
  g.readMarks[65535] = 0x80;
  g.seenFlags[7] = 0x22;
  g.thirdFlags[511] = 0x5A;
  g.bits[124] = 0x81;
  g.settings[0] = 7;
  g.settings[99] = -2;
  g.globalBytes[0] = 1;
  g.globalBytes[9999] = 255;
  return g;
}

}  // namespace

TEST(SaveData, ChecksumIsTheCommonTableStartingAtZeroWithoutInversion) {
  const char* text = "123456789";
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  EXPECT_EQ(saveChecksum(p, 9), bitwiseCrc(p, 9));
  // The usual CRC-32 of this text is 0xCBF43926; ours differs by the start value and the end.
  EXPECT_NE(saveChecksum(p, 9), 0xCBF43926u);
  EXPECT_EQ(saveChecksum(p, 0), 0u);
}

TEST(SaveData, GlobalFileFieldByField) {
  // Layout implied by these offsets: 4 leading bytes, then read marks at 4 (65536 bytes), seen
  // flags at 65540 (2048), third flags at 67588 (512), bits at 68100 (125), and settings at 68225
  // (100 × 4 bytes). The checksum follows at 68625 and the global bytes at 68629 (10000), for
  // 78629 bytes in all.
  std::vector<uint8_t> expected(78629, 0);
  expected[4 + 0] = 0x01;
  expected[4 + 65535] = 0x80;
  expected[65540 + 7] = 0x22;
  expected[67588 + 511] = 0x5A;
  expected[68100 + 124] = 0x81;
  le32(expected, 68225, 7);
  le32(expected, 68225 + 99 * 4, static_cast<uint32_t>(-2));
  // The checksum covers bytes 0 to 68624, so it is computed after every field before it is filled;
  // the global bytes after it are outside the checksum.
  le32(expected, 68625, bitwiseCrc(expected.data(), 68625));
  expected[68629] = 1;
  expected[68629 + 9999] = 255;

  std::vector<uint8_t> built;
  buildGlobalFile(built, sampleGlobal(), true);
  ASSERT_EQ(built.size(), 78629u);
  // ASSERT stops at the first differing byte and reports its offset.
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(built[i], expected[i]) << "offset " << i;

  std::string why;
  ASSERT_TRUE(checkGlobalFile(built.data(), built.size(), why)) << why;
  GlobalParts back;
  readGlobalFile(built.data(), back);
  EXPECT_EQ(back.settings[99], -2);
  EXPECT_EQ(back.thirdFlags[511], 0x5A);
  EXPECT_EQ(back.globalBytes[9999], 255);
}

TEST(SaveData, GlobalFlagsOnlyGrowExceptThroughAPlainCopy) {
  std::vector<uint8_t> file;
  GlobalParts mem = sampleGlobal();
  // The file is pre-sized and already holds data, so the test can see which bytes buildGlobalFile
  // keeps.
  file.assign(78629, 0);
  file[0] = 0xAB;  // the first four bytes are kept as they were
  file[4 + 10] = 0x10;  // a read mark stored earlier
  // With true, flags are merged into what the file already holds, so set bits survive even where
  // memory has them clear.
  buildGlobalFile(file, mem, true);
  EXPECT_EQ(file[0], 0xAB);
  EXPECT_EQ(file[4 + 10], 0x10) << "a cleared mark in memory does not clear the file";
  EXPECT_EQ(file[4 + 0], 0x01);
  buildGlobalFile(file, mem, false);
  EXPECT_EQ(file[4 + 10], 0x00) << "writeGlobalFlags copies";
  EXPECT_EQ(file[0], 0xAB);
}

TEST(SaveData, GlobalFileRefusedBySizeOrChecksum) {
  std::vector<uint8_t> file;
  buildGlobalFile(file, sampleGlobal(), false);
  std::string why;
  // A file one byte short is refused.
  EXPECT_FALSE(checkGlobalFile(file.data(), file.size() - 1, why));
  // Byte 100 lies inside the checksummed range, so flipping it must be refused with a reason that
  // names the checksum.
  file[100] ^= 1;
  EXPECT_FALSE(checkGlobalFile(file.data(), file.size(), why));
  EXPECT_NE(why.find("checksum"), std::string::npos);
  file[100] ^= 1;
  file[68629 + 5] ^= 1;  // the global bytes lie outside the checksum
  EXPECT_TRUE(checkGlobalFile(file.data(), file.size(), why));
}

TEST(SaveData, SlotFileFieldByField) {
  // The slot file is a 32768-byte header block, then the W*H*4 thumbnail, then 67250 bytes of
  // variables, which gives the size W*H*4 + 100018.
  const int W = 4, H = 3;
  SlotHeader h;
  h.label = "2026/01/02 03:04:05\nChapter";
  h.script = "MAIN";
  h.callScripts[0] = "CALLER";
  h.background = "BG01";
  h.sprites[39] = "SP39";
  h.message = "line1\nline2";
  h.names[5] = "TITLE";
  h.objects[31] = "OB31";
  h.marks[4] = "MK4";
  h.backlog.push_back({"spr", "bg", "voice", "newest"});
  h.backlog.push_back({"", "", "", "older"});
  std::vector<uint8_t> thumb(W * H * 4);
  // i * 7 makes neighbouring thumbnail bytes differ, so a shifted copy is caught.
  for (size_t i = 0; i < thumb.size(); ++i) thumb[i] = static_cast<uint8_t>(i * 7);
  // The variable banks are kept on the heap and reached through the pointer.
  auto vars = std::make_unique<SlotVars>();
  vars->V[0] = -1;
  vars->V[9999] = 1234;
  vars->B[0] = 9;
  vars->B[29999] = 200;
  vars->F[1249] = 0x40;
  vars->D[999] = -100000;
  vars->R[0] = 77;
  vars->L[999] = -5;
  vars->S[0] = 1;
  vars->S[499] = 499;
  vars->S[999] = -9;

  // Expected: the texts in order from byte 2, each with its zero.
  std::vector<uint8_t> exp(W * H * 4 + 100018, 0);
  size_t pos = 2;
  auto text = [&](const std::string& s) {
    std::memcpy(&exp[pos], s.data(), s.size());
    pos += s.size() + 1;
  };
  text(h.label);
  text("MAIN");
  text("CALLER");
  for (int i = 1; i < 10; ++i) text("");
  text("BG01");
  text("");  // overlay
  text("");  // mask
  for (int i = 0; i < 39; ++i) text("");
  text("SP39");
  text("");  // window text
  text("");  // last voice
  text("");  // thumbnail name
  text("line1\nline2");
  for (int i = 0; i < 5; ++i) text("");
  text("TITLE");
  text("");  // loop effect
  for (int i = 0; i < 31; ++i) text("");
  text("OB31");
  for (int i = 0; i < 6; ++i) text("");  // face, variant, speaker, voice, animation, background voice
  for (int i = 0; i < 4; ++i) text("");
  text("MK4");
  for (int i = 0; i < 5; ++i) text("line1\nline2");  // five copies of the message
  text("spr");
  text("bg");
  text("voice");
  text("newest");
  text("");
  text("");
  text("");
  text("older");
  // The 16-bit value at offset 0 is the number of backlog entries.
  le16(exp, 0, 2);
  std::memcpy(&exp[32768], thumb.data(), thumb.size());
  // Variable banks from t: V (10000 × 2 bytes), B (30000), F (1250), D and R (1000 × 4 each), L
  // (1000 × 2), a copy of S0 to S499 at 61250, then all of S (1000 × 4) at 63250.
  const size_t t = 32768 + W * H * 4;
  le16(exp, t + 0, static_cast<uint16_t>(-1));
  le16(exp, t + 2 * 9999, 1234);
  exp[t + 20000] = 9;
  exp[t + 20000 + 29999] = 200;
  exp[t + 50000 + 1249] = 0x40;
  le32(exp, t + 51250 + 4 * 999, static_cast<uint32_t>(-100000));
  le32(exp, t + 55250, 77);
  le16(exp, t + 59250 + 2 * 999, static_cast<uint16_t>(-5));
  le32(exp, t + 59250 + 2000, 1);             // S0..S499 behind the L bank
  le32(exp, t + 59250 + 2000 + 4 * 499, 499);
  le32(exp, t + 63250, 1);
  le32(exp, t + 63250 + 4 * 499, 499);
  le32(exp, t + 63250 + 4 * 999, static_cast<uint32_t>(-9));

  const std::vector<uint8_t> built = buildSlotFile(h, thumb, W, H, *vars);
  ASSERT_EQ(built.size(), exp.size());
  for (size_t i = 0; i < exp.size(); ++i) ASSERT_EQ(built[i], exp[i]) << "offset " << i;

  SlotHeader back;
  auto v2 = std::make_unique<SlotVars>();
  std::string why;
  // readSlotFile needs W and H to know where the thumbnail ends and the variables begin.
  ASSERT_TRUE(readSlotFile(built.data(), built.size(), W, H, SlotLimits{}, back, *v2, why)) << why;
  EXPECT_EQ(back.label, h.label);
  EXPECT_EQ(back.sprites[39], "SP39");
  EXPECT_EQ(back.marks[4], "MK4");
  ASSERT_EQ(back.backlog.size(), 2u);
  // Backlog entries keep their order, so entry 0 is the newest.
  EXPECT_EQ(back.backlog[0].text, "newest");
  EXPECT_EQ(v2->D[999], -100000);
  EXPECT_EQ(v2->S[999], -9);
  // slotLabel reads the label directly from the file bytes, without a full read.
  EXPECT_EQ(slotLabel(built.data(), built.size()), h.label);
}

TEST(SaveData, SlotFileNames) {
  // Slot numbers below 100 are padded to two digits; from 100 on they use three.
  EXPECT_EQ(slotFileName(9), "save09.sav");
  EXPECT_EQ(slotFileName(99), "save99.sav");
  EXPECT_EQ(slotFileName(100), "save100.sav");
  EXPECT_EQ(slotFileName(200), "save200.sav");
  EXPECT_EQ(slotFileName(0), "save00.sav");
}

TEST(SaveData, BacklogIsCutWhereTheBlockEnds) {
  SlotHeader h;
  h.script = "MAIN";
  const std::string text(1000, 'x');
  for (int i = 0; i < 100; ++i) h.backlog.push_back({"", "", "", text + std::to_string(i)});
  std::vector<uint8_t> block(kHeaderSize);
  int written = 0;
  // written is set to the number of backlog entries that fit in the block; entries that do not fit
  // are left out.
  buildHeader(h, block.data(), &written);
  // 113 empty-ish texts, then entries of about 1006 bytes: 32 fit below 32767.
  EXPECT_GT(written, 20);
  EXPECT_LT(written, 100);
  SlotHeader back;
  std::string why;
  ASSERT_TRUE(parseHeader(block.data(), back, why)) << why;
  // The parser finds exactly the entries the builder reported, and the dropped ones come from the
  // older end.
  ASSERT_EQ(static_cast<int>(back.backlog.size()), written);
  EXPECT_EQ(back.backlog.front().text, text + "0") << "the newest entries are kept";
  EXPECT_EQ(back.backlog.back().text, text + std::to_string(written - 1));

  // An entry that ends exactly on the last byte is not counted either: 114 empty texts but
  // the one-letter script, then an entry whose four texts take len + 4 bytes.
  std::vector<uint8_t> probe(kHeaderSize);
  SlotHeader tight;
  tight.script = "M";
  // 2 bytes of count, 114 one-byte empty texts, and 1 byte for "M".
  const size_t fixedEnd = 2 + 114 + 1;
  // Three empty texts plus the text take len + 4 bytes, so this entry's last zero lands at 32767,
  // the block's final byte.
  tight.backlog.push_back({"", "", "", std::string(32768 - fixedEnd - 4, 'y')});
  buildHeader(tight, probe.data(), &written);
  EXPECT_EQ(written, 0);
  // One byte shorter, the entry ends at 32766 and counts.
  tight.backlog[0].text.pop_back();
  buildHeader(tight, probe.data(), &written);
  EXPECT_EQ(written, 1);
}

TEST(SaveData, HostileSlotsAreRefusedWithAReason) {
  const int W = 2, H = 2;
  SlotHeader h;
  h.script = "MAIN";
  auto vars = std::make_unique<SlotVars>();
  const std::vector<uint8_t> good = buildSlotFile(h, {}, W, H, *vars);
  SlotHeader out;
  auto v = std::make_unique<SlotVars>();
  std::string why;
  ASSERT_TRUE(readSlotFile(good.data(), good.size(), W, H, SlotLimits{}, out, *v, why)) << why;

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  // The start of the S bank: t + 63250, found from the end because the thumbnail is 2 × 2 × 4
  // bytes.
  const size_t s = good.size() - 67250 + 63250;
  // Each case changes one thing in a good file. The S offsets are values that readSlotFile checks:
  // 800 is the call depth, 801 the block level, 802 the read position, and 845 a stack entry.
  // Setting S800 to 1 with no call script in the header must also fail.
  const Case cases[] = {
      {"truncated", [](std::vector<uint8_t>& f) { f.pop_back(); }},
      {"oversized", [](std::vector<uint8_t>& f) { f.push_back(0); }},
      {"another thumbnail size", [](std::vector<uint8_t>& f) { f.insert(f.end(), 16, uint8_t{0}); }},
      {"call depth 99", [s](std::vector<uint8_t>& f) { le32(f, s + 800 * 4, 99); }},
      {"negative call depth", [s](std::vector<uint8_t>& f) { le32(f, s + 800 * 4, static_cast<uint32_t>(-1)); }},
      {"block level 99", [s](std::vector<uint8_t>& f) { le32(f, s + 801 * 4, 99); }},
      {"read position past the code", [s](std::vector<uint8_t>& f) { le32(f, s + 802 * 4, 60001); }},
      {"stack entry out of range", [s](std::vector<uint8_t>& f) { le32(f, s + 845 * 4, 0x7FFFFFFF); }},
      {"header text without end", [](std::vector<uint8_t>& f) { std::memset(f.data() + 2, 'A', 32766); }},
      {"backlog count past the texts", [](std::vector<uint8_t>& f) { le16(f, 0, 60000); }},
      {"no script", [](std::vector<uint8_t>& f) { std::memset(f.data() + 3, 0, 4); }},
      {"call level without a script", [s](std::vector<uint8_t>& f) { le32(f, s + 800 * 4, 1); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = good;
    c.spoil(f);
    why.clear();
    EXPECT_FALSE(readSlotFile(f.data(), f.size(), W, H, SlotLimits{}, out, *v, why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
  // Random bytes of the right size: refused or read, never a crash.
  std::mt19937 rng(5);
  for (int round = 0; round < 50; ++round) {
    std::vector<uint8_t> f(good.size());
    for (auto& b : f) b = static_cast<uint8_t>(rng());
    readSlotFile(f.data(), f.size(), W, H, SlotLimits{}, out, *v, why);
  }
}
