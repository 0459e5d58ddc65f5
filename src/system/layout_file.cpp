// Reading the layout file "_system" line by line into the layout record and layoutRects.
#include "system/layout_file.h"

#include <algorithm>
#include <vector>

#include "core/data_text.h"
#include "core/settings.h"
#include "core/variables.h"
#include "kit/encoding.h"
#include "sound/sound.h"

namespace velt::system {

using namespace velt::core;

// The record every "_system" key outside layoutRects writes to; resetSystemLayout restores its
// defaults and applyLayoutText fills it.
SystemLayout systemLayout;

namespace {

// Skips leading spaces and tabs, then cuts at every ',' or ':', so "VOL_SET:3,10,20" gives
// {"VOL_SET","3","10","20"}. Only the first field loses its leading blanks, and a separator at the
// end yields a last empty field. A blank line gives no fields.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t pos = line.find_first_not_of(" \t");
  if (pos == std::string::npos) return out;
  while (true) {
    const size_t end = line.find_first_of(",:", pos);
    out.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return out;
}


// Entries outside 0..kLayoutRectCount-1 are dropped silently. The kind goes into `enabled`: this
// file uses 1 for buttons, 2 for slider bars and 3 for filter volume controls.
void setRect(int entry, int x, int y, int w, int h, int kind) {
  if (entry < 0 || entry >= kLayoutRectCount) return;
  LayoutRect& r = settings.layoutRects[static_cast<size_t>(entry)];
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  r.enabled = kind;
}

// The count is clamped to 0..5, the size of `items`. Item i takes fields 5+3i..7+3i and the
// rectangle firstEntry+i with the shared width and height. A TEXT_SPD line with count 3 sets rects
// 90, 91 and 92.
void readPresets(SpeedPresets& p, const std::vector<std::string>& f, auto num, int firstEntry) {
  p.count = std::clamp(num(1), 0, 5);
  p.defaultPreset = num(2);
  p.width = num(3);
  p.height = num(4);
  for (int i = 0; i < p.count; ++i) {
    auto& it = p.items[static_cast<size_t>(i)];
    it = {num(5 + 3 * i), num(6 + 3 * i), num(7 + 3 * i)};
    setRect(firstEntry + i, it[0], it[1], p.width, p.height, 1);
  }
  (void)f;
}

// The two characters after "FLT" give the filter number, so "FLT07" is filter 7. The key needs a
// digit at position 3 and a number in 0..31. The control rectangles are placed only if
// FILTER_BUTTON, FILTER_VOLUME and FILTER_TEST came earlier in the file, because their flags are
// tested when this line is read.
void readFilter(SystemLayout& l, const std::string& key, auto num, auto text) {
  const int nn = core::dataNumber(key.substr(3, 2));
  if (key.size() < 5 || key[3] < '0' || key[3] > '9' || nn < 0 || nn > 31) return;
  VoiceFilter& f = l.filters[static_cast<size_t>(nn)];
  f.name = text(1);
  f.x = num(2);
  f.y = num(3);
  f.volume = num(4);
  f.defined = true;
  // The filter's volume seeds G(10+nn) only while that value is still 0, so a volume already set
  // is kept.
  if (G(10 + nn) == 0) G(10 + nn) = f.volume;
  // A filter with x = -1 records the filter it follows and gets no rectangles of its own.
  if (f.x == -1) {
    f.linkedTo = f.y;
    return;
  }
  if (l.filterButtonSet) {
    const auto& b = l.filterButton;
    // Each filter has a pair of buttons at entries 164+2nn and 165+2nn, placed by the heard and
    // muted offsets.
    setRect(164 + 2 * nn, f.x + b[2], f.y + b[3], b[0], b[1], 1);
    setRect(165 + 2 * nn, f.x + b[4], f.y + b[5], b[0], b[1], 1);
  }
  if (l.filterVolumeSet) setRect(100 + nn, f.x + l.filterVolume[2], f.y + l.filterVolume[3], l.filterVolume[0], l.filterVolume[1], 3);
  if (l.filterTestSet) setRect(132 + nn, f.x + l.filterTest[2], f.y + l.filterTest[3], l.filterTest[0], l.filterTest[1], 1);
}

}  // namespace

void resetSystemLayout() {
  systemLayout = SystemLayout{};
  // These are the names the five test entries keep unless a VOL_TEST_* line gives a fourth field.
  const char* names[5] = {"TEST_CV", "TEST_SE", "TEST_LPSE", "TEST_SYS", "TEST_BGCV"};
  for (int i = 0; i < 5; ++i) systemLayout.tests[static_cast<size_t>(i)].name = names[i];
}

// Each line is upper-cased before matching, so the keys and the texts taken from it are upper
// case. Both speed counts are cleared first, so a file without TEXT_SPD or AUTO_SPD leaves no
// presets.
void applyLayoutText(const std::string& fileText, int volumeSetMode) {
  SystemLayout& l = systemLayout;
  l.textSpeed.count = 0;
  l.autoSpeed.count = 0;
  size_t start = 0;
  while (start < fileText.size()) {
    size_t end = fileText.find('\n', start);
    if (end == std::string::npos) end = fileText.size();
    std::string line = kit::upperCp932(fileText.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::vector<std::string> f = fields(line);
    if (f.empty()) continue;
    // A missing field reads as 0 (num) or as an empty text (text).
    auto num = [&](size_t i) { return i < f.size() ? core::dataNumber(f[i]) : 0; };
    auto text = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    const std::string& key = f[0];
    auto pair = [&](int& a, int& b) { a = num(1), b = num(2); };
    if (key == "VOLUME_KNOB") l.volumeKnob = num(1);
    else if (key == "TW_SAMPLE_TYPE") l.sampleWindowType = num(1);
    else if (key == "SAVE_DEL_RECT") l.saveDeleteRectSet = true, l.saveDeleteRect = {num(1), num(2), num(3), num(4)};
    else if (key == "TEXT_SPD") readPresets(l.textSpeed, f, num, 90);
    else if (key == "AUTO_SPD") readPresets(l.autoSpeed, f, num, 95);
    else if (key == "QB_TYPE") l.quickButtonType = num(1);
    else if (key == "QB_OM_OFS") pair(l.quickRolloverX, l.quickRolloverY);
    else if (key == "CFG_OM") {
      // Sets entries num(1) .. num(1)+num(2)-1, stopping below 300 and skipping negative entries.
      // "CFG_OM,40,3,2,5,6" gives entries 40, 41 and 42 picture 2 at offset 5,6.
      for (int e = num(1); e < num(1) + num(2) && e < 300; ++e) {
        if (e < 0) continue;
        l.cfgRollover[static_cast<size_t>(e)] = num(3);
        l.cfgRolloverX[static_cast<size_t>(e)] = num(4);
        l.cfgRolloverY[static_cast<size_t>(e)] = num(5);
      }
    } else if (key == "BLOG_DARK") l.backlogDark = {num(1), num(2), num(3), num(4)};
    else if (key == "BLOG_TYPE") l.backlogType = num(1);
    else if (key == "BLOG_EXIT") l.backlogExit = {num(1), num(2), num(3), num(4)};
    else if (key == "FILTER_PAGE") {
      l.filterPage = true;
      // The line gives two corners. 100,50,300,150 becomes rect 89 at 100,50, sized 200x100.
      setRect(89, num(1), num(2), num(3) - num(1), num(4) - num(2), 1);
    } else if (key == "FILTER_BUTTON") l.filterButtonSet = true, l.filterButton = {num(1), num(2), num(3), num(4), num(5), num(6)};
    else if (key == "FILTER_VOLUME") l.filterVolumeSet = true, l.filterVolume = {num(1), num(2), num(3), num(4)};
    else if (key == "FILTER_TEST") l.filterTestSet = true, l.filterTest = {num(1), num(2), num(3), num(4)};
    else if (key == "FILTER_REVERSE") l.filterReverse = num(1);
    // From here on a key matches when the line's first field begins with it, in this order.
    else if (key.rfind("FLT", 0) == 0) readFilter(l, key, num, text);
    else if (key.rfind("VOL_BAR_SIZE", 0) == 0) pair(l.barW, l.barH);
    else if (key.rfind("VOL_MUTE_SIZE", 0) == 0) pair(l.muteW, l.muteH);
    else if (key.rfind("VOL_BTN_SIZE", 0) == 0) pair(l.buttonW, l.buttonH);
    else if (key.rfind("VOL_BTN+", 0) == 0) pair(l.plusDX, l.plusDY);
    else if (key.rfind("VOL_BTN-", 0) == 0) pair(l.minusDX, l.minusDY);
    else if (key.rfind("VOL_SET", 0) == 0) {
      // VOL_SET is tested before VOL_SE, so its lines never reach the effect mapping. Slider
      // numbers outside 0..9 drop the line.
      const int n = num(1);
      if (n < 0 || n > 9) continue;
      VolumeSlider& s = l.sliders[static_cast<size_t>(n)];
      // Fields 2..10 fill the slider in member order: x, y, defaultVolume, then the two mute
      // positions and the mute size.
      s = {num(2), num(3), num(4), num(5), num(6), num(7), num(8), num(9), num(10)};
      // A default volume of 0 is stored as 255.
      l.volumeSetDefaults[static_cast<size_t>(n)] = s.defaultVolume == 0 ? 255 : s.defaultVolume;
    } else if (key.rfind("VOL_MASTER", 0) == 0) l.volumeSetMap[0] = num(1);
    else if (key.rfind("VOL_BGM", 0) == 0) l.volumeSetMap[1] = num(1);
    else if (key.rfind("VOL_CV", 0) == 0) l.volumeSetMap[2] = num(1);
    else if (key.rfind("VOL_SE", 0) == 0) l.volumeSetMap[3] = num(1);
    else if (key.rfind("VOL_LPSE", 0) == 0) l.volumeSetMap[4] = num(1);
    else if (key.rfind("VOL_SYS", 0) == 0) l.volumeSetMap[5] = num(1);
    else if (key.rfind("VOL_BGCV", 0) == 0) l.volumeSetMap[6] = num(1);
    else if (key.rfind("VOL_TEST_SIZE", 0) == 0) pair(l.testW, l.testH);
    else {
      // The first prefix that matches wins. The name changes only when the line has a fourth
      // field.
      static const char* kTests[5] = {"VOL_TEST_CV", "VOL_TEST_SE", "VOL_TEST_LPSE", "VOL_TEST_SYS", "VOL_TEST_BGCV"};
      for (int i = 0; i < 5; ++i)
        if (key.rfind(kTests[i], 0) == 0) {
          VolumeTest& t = l.tests[static_cast<size_t>(i)];
          t.x = num(1);
          t.y = num(2);
          if (f.size() > 3) t.name = text(3);
          break;
        }
    }
  }
  // The sound channels take the volume model and the voice filters' names from here.
  for (int c = 0; c < 7; ++c) sound::setVolumeSetMap(c, l.volumeSetMap[static_cast<size_t>(c)]);
  // This pushes the slider defaults to the sound channels, 255 for every slider without a VOL_SET
  // line.
  for (int n = 0; n < 10; ++n) sound::setVolumeSetDefault(n, l.volumeSetDefaults[static_cast<size_t>(n)]);
  for (int i = 0; i < 32; ++i) {
    const VoiceFilter& vf = l.filters[static_cast<size_t>(i)];
    // Filters no FLT line defined get an empty name.
    sound::setVoiceFilterName(i, vf.defined ? vf.name : std::string());
  }
  // Everything below applies only when volumeSetMode is 1.
  if (volumeSetMode != 1) return;
  for (int n = 0; n < 10; ++n) {
    const VolumeSlider& s = l.sliders[static_cast<size_t>(n)];
    // A slider left at 0,0 gets no rectangle. The others get entry 240+n with the shared
    // VOL_BAR_SIZE size.
    if (s.x != 0 || s.y != 0) setRect(240 + n, s.x, s.y, l.barW, l.barH, 2);
    if (s.mute1X != 0 || s.mute1Y != 0) {
      // A slider with its own mute size gets two mute rects (slider 2: 254 and 255). Otherwise it
      // gets only 250+2n, using the VOL_MUTE_SIZE size.
      if (s.muteW != 0) {
        setRect(250 + 2 * n, s.mute1X, s.mute1Y, s.muteW, s.muteH, 1);
        setRect(251 + 2 * n, s.mute2X, s.mute2Y, s.muteW, s.muteH, 1);
      } else {
        setRect(250 + 2 * n, s.mute1X, s.mute1Y, l.muteW, l.muteH, 1);
      }
    }
  }
  for (int i = 0; i < 5; ++i) {
    const VolumeTest& t = l.tests[static_cast<size_t>(i)];
    // Test buttons at a position other than 0,0 become entries 270..274.
    if (t.x != 0 || t.y != 0) setRect(270 + i, t.x, t.y, l.testW, l.testH, 1);
  }
  // In this model these entries are switched off, whatever the file set for them.
  for (int e : {19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 87, 88, 230}) settings.layoutRects[static_cast<size_t>(e)].enabled = 0;
  bool allZero = true;
  // G71..G80 are seeded from the slider defaults only when all ten are zero. A single nonzero
  // value keeps all ten as they are.
  for (int i = 71; i <= 80; ++i) allZero = allZero && G(i) == 0;
  if (allZero)
    for (int i = 0; i < 10; ++i) G(71 + i) = l.volumeSetDefaults[static_cast<size_t>(i)];
}

}  // namespace velt::system
