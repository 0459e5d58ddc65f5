// The confirmation box and its texts: defaults, "_sys_mes" replacements, answers and the
// counters of the timed notice.
#include "system/confirm.h"

#include "core/state.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "system/system.h"
#include "resources/resources.h"

namespace velt::system {

using namespace velt::core;

SystemTexts systemTexts;
ConfirmBox confirmBox;

namespace {

struct TextKey {
  const char* key;
  const char8_t* fallback;
};
const TextKey kTexts[kTextCount] = {
    {"CONFIRM_EXIT", u8"ゲームを終了しますか？"},
    {"CONFIRM_KAISO", u8"回想を終了しますか？"},
    {"CONFIRM_TITLE", u8"タイトルへ戻りますか？"},
    {"CONFIRM_LOAD", u8"ロードしますか？"},
    {"CONFIRM_SAVED", u8"セーブしました"},
    {"CONFIRM_QL", u8"Ｑロードしますか？"},
    {"CONFIRM_QS", u8"Ｑセーブしました"},
    {"CONFIRM_DELETE", u8"削除しますか？"},
    {"CONFIRM_OVERCOPY", u8"上書きコピーしますか？"},
    {"CONFIRM_OVERSAVE", u8"上書きしますか？"},
    {"CONFIRM_CHANGE_NAME", u8"名前を変更しますか？"},
    {"CONFIRM_CANTSAVE", u8"通常セーブ不可ページです"},
};

// Field n of a data-file line: fields end at "," or ":"; blanks and tabs before the first
// field are skipped.
std::string field(const std::string& line, int n) {
  size_t pos = line.find_first_not_of(" \t");
  if (pos == std::string::npos) return {};
  for (int i = 0; i < n; ++i) {
    const size_t end = line.find_first_of(",:", pos);
    if (end == std::string::npos) return {};
    pos = end + 1;
  }
  const size_t end = line.find_first_of(",:", pos);
  return line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

int number(const std::string& s) {
  size_t i = 0;
  bool minus = false;
  if (i < s.size() && s[i] == '-') minus = true, ++i;
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000; ++i) v = v * 10 + (s[i] - '0');
  return static_cast<int>(minus ? -v : v);
}

// The size of a box part, or the fallback when the game has no such picture.
void partSize(const char* name, int& w, int& h, int fw, int fh) {
  w = fw;
  h = fh;
  const int image = resources::loadImage(name);
  if (image < 0) return;
  kit::surfaceSize(image, w, h);
  kit::deleteSurface(image);
}

void placeBox(ConfirmBox& b) {
  partSize("sys_panel", b.panelW, b.panelH, 320, 160);
  partSize("sys_panel_n1", b.buttonW, b.buttonH, 80, 32);
  b.panelX = (process.screenWidth - b.panelW) / 2;
  b.panelY = (process.screenHeight - b.panelH) / 2;
  b.yesX = b.panelW / 4 + b.panelX - b.buttonW / 2;
  b.yesY = b.panelY + b.panelH - b.buttonH - 16;
  b.noX = b.panelX + 3 * b.panelW / 4 - b.buttonW / 2;
  b.noY = b.yesY;
  // A notice's single button stands halfway between the two.
  if (b.kind == kConfirmNotice) b.noX = (b.yesX + b.noX) / 2;
}

bool inside(int x, int y, int bx, int by, int w, int h) { return x >= bx && y >= by && x < bx + w && y < by + h; }

}  // namespace

void confirmPointer(int x, int y) {
  ConfirmBox& b = confirmBox;
  if (b.kind == 0 || b.phase != 0) return;
  int hover = 0;
  const bool twoButtons = b.kind != kConfirmNotice && b.kind != kConfirmName && b.kind != kConfirmTimed;
  if (twoButtons && inside(x, y, b.yesX, b.yesY, b.buttonW, b.buttonH)) hover = 1;
  if (b.kind != kConfirmTimed && inside(x, y, b.noX, b.noY, b.buttonW, b.buttonH)) hover = 2;
  b.hover = hover;
}

void setDefaultTexts() {
  systemTexts = SystemTexts{};
  for (int i = 0; i < kTextCount; ++i) systemTexts.text[static_cast<size_t>(i)] = kit::toCp932(kTexts[i].fallback);
}

void applySystemMessages(const std::string& fileText) {
  size_t start = 0;
  while (start <= fileText.size()) {
    size_t end = fileText.find('\n', start);
    if (end == std::string::npos) end = fileText.size();
    std::string line = fileText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    const std::string key = field(line, 0);
    if (key == "CONFIRM_GRA") {
      systemTexts.graX = number(field(line, 1));
      systemTexts.graY = number(field(line, 2));
      systemTexts.graCentre = number(field(line, 3));
      continue;
    }
    for (int i = 0; i < kTextCount; ++i)
      if (key == kTexts[i].key) systemTexts.text[static_cast<size_t>(i)] = field(line, 1);
  }
}

const std::string& systemText(int which) {
  static const std::string empty;
  if (which < 0 || which >= kTextCount) return empty;
  return systemTexts.text[static_cast<size_t>(which)];
}

void showConfirmText(const std::string& text, int kind, std::function<void()> onYes) {
  confirmBox = ConfirmBox{};
  confirmBox.kind = kind;
  confirmBox.text = text;
  confirmBox.onYes = std::move(onYes);
  play.skipOn = 0;
  if (kind != kConfirmTimed && kind != kConfirmName) confirmBox.phase = 1;
  placeBox(confirmBox);
  play.confirmActive = kind;
  enableMenuItems(3);
}

void closeConfirm() {
  confirmBox = ConfirmBox{};
  enableMenuItems(0);
  play.confirmActive = 0;
}

void confirmClick(int buttons) {
  ConfirmBox& b = confirmBox;
  if (b.kind == 0 || b.kind == kConfirmTimed) return;
  if (b.phase == 2 || b.phase == 3) return;
  b.phase = 0;  // a click ends the opening at once and counts where it lands
  confirmPointer(input.mouseX, input.mouseY);
  if (buttons & 2) {  // the right button answers no
    closeConfirm();
    return;
  }
  if (!(buttons & 1)) return;
  // A notice has one button; any left click acknowledges it.
  if (b.kind == kConfirmNotice || b.hover == 2) {
    closeConfirm();
    return;
  }
  if (b.hover == 1) {
    b.phase = 2;
    b.counter = 0;
    std::function<void()> yes = b.onYes;
    if (yes) yes();
  }
}

int noticeAlpha(int n) {
  if (n <= 7) return 32 * n;
  if (n <= 23) return 255;
  if (n <= 31) return 1023 - 32 * n;
  return 0;
}

void confirmFrame() {
  ConfirmBox& b = confirmBox;
  if (b.kind == kConfirmTimed) {
    ++b.noticeCounter;
    if (noticeAlpha(b.noticeCounter) == 0) closeConfirm();
    return;
  }
  if (b.phase == 1 && ++b.counter >= 7) b.phase = 0;
  if (b.phase == 2 && ++b.counter >= 20) closeConfirm();
  if (b.phase == 3) ++b.counter;
}

}  // namespace velt::system
