// The confirmation box and its texts: defaults, "_sys_mes" replacements, answers and the
// counters of the timed notice.
#include "system/confirm.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/data_text.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "system/system.h"
#include "resources/resources.h"
#include "sound/sound.h"
#include "text/text.h"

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


// The box as drawn: drawables of the panel, the backdrop, the text and the buttons (yes, no,
// OK, each plain and under the pointer). -1 where there is none.
enum Part { kPanel, kBack, kText, kYes1, kYes2, kNo1, kNo2, kOk1, kOk2, kPartCount };
std::array<int, kPartCount> parts = [] {
  std::array<int, kPartCount> a;
  a.fill(-1);
  return a;
}();

// A picture of the game as a drawable, or -1.
int drawableOf(const char* name) {
  const int image = resources::loadImage(name);
  if (image < 0) return -1;
  const int d = kit::makeDrawable(image);
  kit::deleteSurface(image);
  return d;
}

// The size of a loaded part, or the fallback when the game has no such picture.
void partSize(int part, int& w, int& h, int fw, int fh) {
  w = fw;
  h = fh;
  kit::surfaceSize(part, w, h);
}

// The description's box layout: the shorts at 1552.. (the fifth, 1560, belongs to the
// choice buttons).
struct BoxLayout {
  int messageTop, yesX, yesY, noX, noY;
};
BoxLayout boxLayout() {
  return {configShort(1552), configShort(1554), configShort(1556), configShort(1558), configShort(1562)};
}

void placeBox(ConfirmBox& b) {
  // Without the game's panel a plain one is made, wide enough for the longest line.
  int fallbackW = 320;
  const int cell = configShort(528) > 0 ? configShort(528) : 24;
  for (size_t start = 0; start <= b.text.size();) {
    size_t nl = b.text.find('\n', start);
    if (nl == std::string::npos) nl = b.text.size();
    fallbackW = std::max(fallbackW, static_cast<int>(nl - start) * cell / 2 + 2 * cell);
    start = nl + 1;
  }
  fallbackW = std::min(fallbackW, process.screenWidth);
  // The panel and the no button give the box its sizes; loadParts keeps them.
  releaseConfirmParts();
  parts[kPanel] = drawableOf("sys_panel");
  parts[kNo1] = drawableOf("sys_panel_n1");
  partSize(parts[kPanel], b.panelW, b.panelH, fallbackW, 160);
  partSize(parts[kNo1], b.buttonW, b.buttonH, 80, 32);
  b.panelX = (process.screenWidth - b.panelW) / 2;
  b.panelY = (process.screenHeight - b.panelH) / 2;
  const BoxLayout l = boxLayout();
  b.yesX = l.yesX + b.panelW / 4 + b.panelX - b.buttonW / 2;
  b.yesY = l.yesY + b.panelY + b.panelH - b.buttonH - 16;
  b.noX = b.panelX + 3 * b.panelW / 4 + l.noX - b.buttonW / 2;
  b.noY = l.noY + b.panelY + b.panelH - b.buttonH - 16;
  // A notice's single button stands halfway between the two.
  if (b.kind == kConfirmNotice) b.noX = (b.yesX + b.noX) / 2;
}

bool inside(int x, int y, int bx, int by, int w, int h) { return x >= bx && y >= by && x < bx + w && y < by + h; }

// A plain part for a game without the picture: a grey panel with a dark frame, a button
// with its word in the system font (lit: white on blue).
int plainPart(int w, int h, const std::string& word, bool lit) {
  const int image = kit::createImage(w, h);
  kit::Surface* s = kit::surface(image);
  if (!s) return -1;
  const uint32_t inside = lit ? 0xF03050C0u : 0xF0505860u, frame = 0xFFD0D0E0u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s->row(y)[x] = (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? frame : inside;
  if (!word.empty())
    text::drawSystemText(word, (w - 8 * static_cast<int>(word.size())) / 2, (h - 16) / 2, image, 0xFFFFFFFFu, w);
  const int d = kit::makeDrawable(image);
  kit::deleteSurface(image);
  return d;
}

void loadParts(ConfirmBox& b) {
  if (parts[kPanel] < 0) parts[kPanel] = plainPart(b.panelW, b.panelH, "", false);
  parts[kBack] = drawableOf("sys_panel_back");
  const char* names[6] = {"sys_panel_y1", "sys_panel_y2", "sys_panel_n1", "sys_panel_n2", "sys_panel_o1", "sys_panel_o2"};
  const char8_t* words[3] = {u8"はい", u8"いいえ", u8"OK"};
  bool yesFound = false, okFound = false;
  for (int i = 0; i < 6; ++i) {
    int& d = parts[static_cast<size_t>(kYes1 + i)];
    if (d < 0) d = drawableOf(names[i]);  // the no button is there already
    if (i == 0) yesFound = d >= 0;
    if (i == 4) okFound = d >= 0;
    if (d < 0) d = plainPart(b.buttonW, b.buttonH, kit::toCp932(words[i / 2]), i % 2 == 1);
  }
  // A missing yes button takes the OK button's pictures.
  if (!yesFound && okFound)
    for (int i = 0; i < 2; ++i) {
      int& d = parts[static_cast<size_t>(kYes1 + i)];
      kit::deleteSurface(d);
      d = drawableOf(names[4 + i]);
      if (d < 0) d = drawableOf(names[4]);
    }
  // The text: a picture message, or the lines in the message font centred on the panel.
  if (!b.text.empty() && b.text[0] == '>') {
    parts[kText] = drawableOf(b.text.substr(1).c_str());
    return;
  }
  const int image = kit::createImage(b.panelW, b.panelH);
  if (image < 0) return;
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t nl = b.text.find('\n', start);
    lines.push_back(b.text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  const int size = configShort(528) > 0 ? configShort(528) : 24;
  const int messageTop = boxLayout().messageTop;
  const int top = messageTop != 0 ? messageTop : b.panelH / 4;
  const int n = static_cast<int>(lines.size());
  for (int i = 0; i < n; ++i) {
    const std::string& line = lines[static_cast<size_t>(i)];
    const int x = (b.panelW - static_cast<int>(line.size()) * size / 2) / 2;
    text::textIntoPicture(line, x, 32 * i + top - 16 * n + 16, image, size, 0xFFFFFF);
  }
  parts[kText] = kit::makeDrawable(image);
  kit::deleteSurface(image);
}

void draw(int part, int x, int y) {
  if (parts[static_cast<size_t>(part)] >= 0)
    kit::drawGraph(graphics::composer.screenOriginX + x, graphics::composer.screenOriginY + y,
                   parts[static_cast<size_t>(part)], true);
}

}  // namespace

void releaseConfirmParts() {
  for (int& d : parts) {
    kit::deleteSurface(d);
    d = -1;
  }
}

void confirmPointer(int x, int y) {
  ConfirmBox& b = confirmBox;
  if (b.kind == 0 || b.phase != 0) return;
  int hover = 0;
  const bool twoButtons = b.kind != kConfirmNotice && b.kind != kConfirmName && b.kind != kConfirmTimed;
  if (twoButtons && inside(x, y, b.yesX, b.yesY, b.buttonW, b.buttonH)) hover = 1;
  if (b.kind != kConfirmTimed && inside(x, y, b.noX, b.noY, b.buttonW, b.buttonH)) hover = 2;
  if (hover != 0 && hover != b.hover) sound::playSystemSound(4);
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
      systemTexts.graX = core::dataNumber(field(line, 1));
      systemTexts.graY = core::dataNumber(field(line, 2));
      systemTexts.graCentre = core::dataNumber(field(line, 3));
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
  sound::playSystemSound(5);
  if (confirmBox.kind == kConfirmName) kit::closeTextEntry();
  confirmBox = ConfirmBox{};
  confirmBox.kind = kind;
  confirmBox.text = text;
  confirmBox.onYes = std::move(onYes);
  play.skipOn = 0;
  if (kind != kConfirmTimed && kind != kConfirmName) confirmBox.phase = 1;
  placeBox(confirmBox);
  loadParts(confirmBox);
  // The description may ask for the pointer on the yes button.
  if (G(kPointerOnChoice) != 0) kit::setMousePosition(confirmBox.yesX + 1, confirmBox.yesY + 1);
  play.confirmActive = kind;
  enableMenuItems(3);
  if (kind == kConfirmName)
    kit::openTextEntry(kNameBytes, true, confirmBox.panelX + 80, confirmBox.panelY + 3 * confirmBox.panelH / 4 - 20);
}

void openNameEntry(const std::string& text, int n) {
  showConfirmText(text.empty() ? systemText(kTextChangeName) : text, kConfirmName);
  confirmBox.nameEntry = n;
}

bool validName(const std::string& name) {
  for (size_t i = 0; i < name.size(); i += 2)
    if (!kit::isLeadByte(static_cast<unsigned char>(name[i])) || i + 1 >= name.size()) return false;
  return true;
}

void storeNames(int n) {
  core::Settings& s = core::settings;
  s.nameChanged = 0;
  for (size_t i = 0; i < 4; ++i)
    if (s.names[i] != s.defaultNames[i]) s.nameChanged = 1;
  S(kNameChanged) = s.nameChanged;
  if (n < 0 || n > 3) return;
  for (int i = n; i < 4; ++i) {
    std::string why;
    if (!kit::regWriteString(core::gameKey(), s.regSection, "NAME" + std::to_string(i + 1),
                             s.names[static_cast<size_t>(i)], &why))
      reportError(kReportResource, "registry: the player's name was not kept: " + why);
  }
}

namespace {

// The name as typed (or the default for an empty one) becomes entry n; false when it holds a
// single-byte character and the field must be typed again.
bool takeName(int n, const std::string& typed) {
  const bool player = n >= 0 && n < 4;
  const std::string name = typed.empty() && player ? core::settings.defaultNames[static_cast<size_t>(n)] : typed;
  if (!validName(name)) return false;
  if (player) core::settings.names[static_cast<size_t>(n)] = name;
  storeNames(n);
  return true;
}

// Kind 1's field, each frame: cancelled gives the default back, entered is checked.
void followNameEntry(ConfirmBox& b) {
  const int state = kit::textEntryState();
  if (state == kit::kEntryCancelled) {
    if (b.nameEntry >= 0 && b.nameEntry < 4)
      core::settings.names[static_cast<size_t>(b.nameEntry)] = core::settings.defaultNames[static_cast<size_t>(b.nameEntry)];
    storeNames(b.nameEntry);
    closeConfirm();
  } else if (state == kit::kEntryEntered) {
    if (takeName(b.nameEntry, kit::textEntryText()))
      closeConfirm();
    else
      kit::resetTextEntry();
  } else if (state == kit::kEntryClosed) {
    // The field went away under us: open a new one.
    kit::openTextEntry(kNameBytes, true, b.panelX + 80, b.panelY + 3 * b.panelH / 4 - 20);
  }
}

// The field as typed with a caret, and under it the input method's composition, both in the
// system font (8 pixels a byte): the field holds twelve bytes.
void drawNameField(const ConfirmBox& b) {
  const int ox = graphics::composer.screenOriginX, oy = graphics::composer.screenOriginY;
  const int fx = b.panelX + 80, fy = b.panelY + 3 * b.panelH / 4 - 20;
  constexpr int kFieldW = kNameBytes * 8 + 8, kFieldH = 20;
  const std::string& typed = kit::textEntryText();
  const int image = kit::createImage(kFieldW, kFieldH);
  if (kit::Surface* s = kit::surface(image)) {
    for (int y = 0; y < kFieldH; ++y)
      for (int x = 0; x < kFieldW; ++x)
        s->row(y)[x] = (x == 0 || y == 0 || x == kFieldW - 1 || y == kFieldH - 1) ? 0xFFD0D0E0u : 0xFF202028u;
    // (The system font's width counts two bytes of margin.)
    text::drawSystemText(typed, 3, 2, image, 0xFFFFFFFFu, 8 * (kNameBytes + 2));
    // The caret after the last character, lit half of each second.
    const int caretX = 3 + 8 * static_cast<int>(typed.size());
    if ((kit::clockMs() / 500) % 2 == 0 && caretX < kFieldW - 1)
      for (int y = 3; y < kFieldH - 3; ++y) s->row(y)[caretX] = 0xFFFFFFFFu;
    const int d = kit::makeDrawable(image);
    kit::setBlendMode(kit::kBlendAlpha, 255);
    kit::drawGraph(ox + fx, oy + fy, d, true);
    kit::deleteSurface(d);
  }
  kit::deleteSurface(image);
  const std::string& composing = kit::textEntryComposition();
  if (composing.empty()) return;
  // As wide as the text, up to the OK button.
  const int cx = b.panelX + 30, cy = b.panelY + b.panelH - 30;
  const int w = std::min(8 * static_cast<int>(composing.size()) + 6, std::max(8, b.noX - 4 - cx));
  const int ci = kit::createImage(w, 18);
  if (kit::Surface* s = kit::surface(ci)) {
    for (auto& p : s->pixels) p = 0xE0FFFFF0u;
    text::drawSystemText(composing, 2, 1, ci, 0xFF000000u, w + 16);
    const int d = kit::makeDrawable(ci);
    kit::drawGraph(ox + cx, oy + cy, d, true);
    kit::deleteSurface(d);
  }
  kit::deleteSurface(ci);
}

}  // namespace

void closeConfirm() {
  if (confirmBox.kind == kConfirmName) kit::closeTextEntry();
  confirmBox = ConfirmBox{};
  releaseConfirmParts();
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
    sound::playSystemSound(2);
    closeConfirm();
    return;
  }
  if (!(buttons & 1)) return;
  if (b.kind == kConfirmName) {
    // The OK button takes the field as Enter does.
    if (b.hover != 2) return;
    if (takeName(b.nameEntry, kit::textEntryText()))
      closeConfirm();
    else
      kit::resetTextEntry();
    return;
  }
  // A notice has one button; any left click acknowledges it.
  if (b.kind == kConfirmNotice || b.hover == 2) {
    sound::playSystemSound(2);
    closeConfirm();
    return;
  }
  if (b.hover == 1) {
    b.phase = 2;
    b.counter = 0;
    std::function<void()> yes = b.onYes;
    if (yes) yes();
    sound::playSystemSound(1);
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
  if (b.kind == 0) return;
  const int ox = graphics::composer.screenOriginX, oy = graphics::composer.screenOriginY;
  if (b.kind == kConfirmTimed) {
    // The notice fades in, stays and fades out.
    const int alpha = noticeAlpha(++b.noticeCounter);
    if (alpha == 0) {
      closeConfirm();
      return;
    }
    kit::setBlendMode(kit::kBlendAlpha, alpha);
    draw(kPanel, b.panelX, b.panelY);
    draw(kText, b.panelX, b.panelY);
    kit::setBlendMode(kit::kBlendAlpha, 255);
    return;
  }
  kit::setBlendMode(kit::kBlendAlpha, 255);
  draw(kBack, 0, 0);
  if (b.phase == 1) {
    // Opening: the panel grows from its middle line over seven frames.
    ++b.counter;
    const int h = 2 * b.counter * b.panelH / 16, mid = b.panelY + b.panelH / 2;
    if (parts[kPanel] >= 0)
      kit::drawExtendGraph(ox, oy + mid - h / 2, ox + process.screenWidth, oy + mid + h / 2, parts[kPanel], true);
    if (b.counter >= 7) b.phase = 0;
    return;
  }
  draw(kPanel, b.panelX, b.panelY);
  draw(kText, b.panelX, b.panelY);
  // The yes button blinks while the box closes after a yes.
  const bool yesShown = !((b.phase == 2 || b.phase == 3) && (b.counter & 4));
  if (b.kind == kConfirmNotice) {
    draw(b.hover == 2 ? kOk2 : kOk1, b.noX, b.noY);
  } else if (b.kind != kConfirmName) {
    draw(b.hover == 2 ? kNo2 : kNo1, b.noX, b.noY);
    if (yesShown) draw(b.hover == 1 ? kYes2 : kYes1, b.yesX, b.yesY);
  } else {
    draw(b.hover == 2 ? kOk2 : kOk1, b.noX, b.noY);
    drawNameField(b);
    followNameEntry(b);
    return;
  }
  if (b.phase == 2 && ++b.counter >= 20) closeConfirm();
  if (b.phase == 3) ++b.counter;
}

}  // namespace velt::system
