// The layout file "_system": the volume sliders, voice filters, speed presets, quick-button
// and backlog looks of the system screens, into layoutRects and the layout record.
#pragma once

#include <array>
#include <string>

namespace velt::system {

struct SpeedPresets {
  int count = 0, defaultPreset = 0, width = 0, height = 0;
  std::array<std::array<int, 3>, 5> items{};  // x, y, value
};

struct VoiceFilter {
  std::string name;  // CP932, upper-cased like every line of the file
  int x = 0, y = 0, volume = 0;
  bool defined = false;
  int linkedTo = -1;  // x = -1: follows filter y instead of having controls
};

struct VolumeSlider {
  int x = 0, y = 0, defaultVolume = 0;
  int mute1X = 0, mute1Y = 0, mute2X = 0, mute2Y = 0, muteW = 0, muteH = 0;
};

struct VolumeTest {
  int x = 0, y = 0;
  std::string name;
};

// Everything "_system" sets besides layoutRects. Wiped by reset(); read once at start-up.
struct SystemLayout {
  int volumeKnob = 0;
  int sampleWindowType = 0;
  bool saveDeleteRectSet = false;
  std::array<int, 4> saveDeleteRect{};
  SpeedPresets textSpeed, autoSpeed;
  int quickButtonType = 0;
  int quickRolloverX = 0, quickRolloverY = 0;
  std::array<int, 300> cfgRollover{};  // picture number 1..10 per layout entry, 0 none
  std::array<int, 300> cfgRolloverX{}, cfgRolloverY{};
  std::array<int, 4> backlogDark{}, backlogExit{};
  int backlogType = 0;
  bool filterPage = false;
  bool filterButtonSet = false, filterVolumeSet = false, filterTestSet = false;
  std::array<int, 6> filterButton{};  // w, h, heard dx, dy, muted dx, dy
  std::array<int, 4> filterVolume{}, filterTest{};  // w, h, dx, dy
  int filterReverse = 0;
  std::array<VoiceFilter, 32> filters;
  int barW = 0, barH = 0, muteW = 0, muteH = 0, buttonW = 0, buttonH = 0;
  int plusDX = 0, plusDY = 0, minusDX = 0, minusDY = 0;
  std::array<VolumeSlider, 10> sliders;
  // A slider without its VOL_SET line starts full; a class without its key has a slider of
  // its own, in the order of the keys.
  std::array<int, 10> volumeSetDefaults{255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  std::array<int, 7> volumeSetMap{0, 1, 2, 3, 4, 5, 6};  // master, music, voice, effect, loop effect, system, background voice
  int testW = 0, testH = 0;
  std::array<VolumeTest, 5> tests;
};
extern SystemLayout systemLayout;

void resetSystemLayout();
// Reads the lines of "_system" (CP932, one per line) into layoutRects, the layout record and
// the settings the file gives defaults for; then the ten-slider controls when that model is in use.
void applyLayoutText(const std::string& fileText, int volumeSetMode);

}  // namespace velt::system
