// Compiled image round trip and the reader's checks on damaged images.
#include <gtest/gtest.h>

#include "compiler/image_writer.h"
#include "script/slot.h"

using namespace velt::script;
using namespace velt::compiler;

namespace {

// The ten code bytes pass through unread; the call also supplies three strings with the middle one
// empty, one label TOP at offset 5 and a source line count of 2, all of which RoundTrip reads
// back.
std::vector<uint8_t> sampleImage() {
  std::vector<uint8_t> code = {0, 0, 2, 7, 0, 1, 0, 1, 31, 0};
  return buildScriptImage(code, {"ONE", "", "THREE"}, {5}, {"TOP"}, 2);
}

TEST(ScriptImage, RoundTrip) {
  std::vector<uint8_t> image = sampleImage();
  // The first field counts the bytes after a 16-byte header; checking only byte 0 works because
  // the sample is small enough for that count to fit in one byte.
  EXPECT_EQ(image[0], image.size() - 16);
  ScriptSlot slot;
  std::string why;
  ASSERT_TRUE(parseScriptImage(image.data(), image.size(), slot, why)) << why;
  EXPECT_EQ(slot.codeSize, 10);
  EXPECT_EQ(slot.code, std::vector<uint8_t>(image.begin() + 16, image.begin() + 26));
  EXPECT_EQ(slot.strings, (std::vector<std::string>{"ONE", "", "THREE"}));
  EXPECT_EQ(slot.labelCount, 1);
  EXPECT_EQ(slot.labelOffsets[0], 5);
  EXPECT_EQ(slot.labelNames, std::vector<std::string>{"TOP"});
  EXPECT_EQ(slot.sourceLines, 2);
}

TEST(ScriptImage, EveryTruncationIsRejected) {
  std::vector<uint8_t> image = sampleImage();
  // Every prefix is tried, from the empty one to all but the last byte, and each must fail with a
  // non-empty reason.
  for (size_t n = 0; n < image.size(); ++n) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<long>(n));
    ScriptSlot slot;
    std::string why;
    EXPECT_FALSE(parseScriptImage(cut.data(), cut.size(), slot, why)) << n;
    EXPECT_FALSE(why.empty());
  }
}

TEST(ScriptImage, DamagedFieldsAreRejectedWithAReasonAndLeaveTheSlot) {
  struct Damage {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const std::vector<uint8_t> image = sampleImage();
  // Strings follow the 16-byte header, the 10 code bytes and the 2-byte offset of the single label
  // at 26, so they start at 28 and the zero after ONE sits at 31.
  const uint8_t stringsStart = 16 + 10 + 2;
  // Writing 4 at offset 8 claims four strings, so TOP is read as the fourth and no label name is
  // left; the last row has an empty reason, which any message contains, so it checks only the
  // rejection.
  const Damage cases[] = {
      {"size larger than the file", 0, {0xFF, 0xFF, 0, 0}, "truncated"},
      {"code past the end", 4, {0xF0, 0, 0, 0}, "past the image end"},
      {"code over the limit", 4, {0x61, 0xEA, 0, 0}, "over the limit"},
      {"no code", 4, {0, 0, 0, 0}, "empty code"},
      {"more strings than present", 8, {9, 0}, "string table truncated"},
      {"257 labels", 10, {1, 1}, "over the limit"},
      {"label names missing", 8, {4, 0}, "label names truncated"},
      {"label outside the code", 26, {10, 0}, "outside the code"},
      {"last text without its zero", image.size() - 1, {'X'}, "label names truncated"},
      {"zero of a string overwritten", static_cast<size_t>(stringsStart + 3), {'X'}, ""},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = image;
    std::copy(d.bytes.begin(), d.bytes.end(), bad.begin() + static_cast<long>(d.at));
    ScriptSlot slot;
    // Preset fields show that a failed parse leaves the slot as it was.
    slot.name = "KEPT";
    slot.codeSize = 77;
    std::string why;
    EXPECT_FALSE(parseScriptImage(bad.data(), bad.size(), slot, why));
    EXPECT_NE(why.find(d.reason), std::string::npos) << why;
    EXPECT_EQ(slot.codeSize, 77);
    EXPECT_EQ(slot.name, "KEPT");
  }
}

}  // namespace
