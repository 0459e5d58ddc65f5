// Input state as the backends report it, the window menu's items, and key names.
#include <algorithm>
#include <cstring>

#include "kit/kit_local.h"

namespace velt::kit {

// Shared state that the backends write and the engine reads. configure replaces it with a fresh
// InputState.
InputState input;
std::vector<MenuItem> menu;
std::function<void(const std::string&, const std::string&)> headlessHandler;

// Codes outside 0..255 read as not held rather than indexing past the array.
bool keyHeld(int scanCode) { return scanCode >= 0 && scanCode < 256 && input.keys[scanCode] != 0; }

// A key pressed and released between two reads still shows as held in exactly one read. The press
// sets the key and marks it unseen, and the release only marks it deferred. This call hands out
// the held state and then clears it.
void readKeyboard(uint8_t state[256]) {
  std::memcpy(state, input.keys, 256);
  for (int k = 0; k < 256; ++k) {
    if (input.deferredRelease[k]) input.keys[k] = 0;
    input.deferredRelease[k] = 0;
    input.unseenPress[k] = 0;
  }
}

void keyEvent(int code, bool down) {
  if (code < 0 || code > 255) return;
  // A press taken by the open text entry field is not recorded. Its release still passes and
  // simply clears an already clear key.
  if (down && textEntryKey(code)) return;
  if (down) {
    // 0x80 is the held value callers find in the array readKeyboard fills.
    input.keys[code] = 0x80;
    input.unseenPress[code] = 1;
    input.deferredRelease[code] = 0;
  } else if (input.unseenPress[code]) {
    input.deferredRelease[code] = 1;
  } else {
    input.keys[code] = 0;
  }
}

// Uses the same unseen and deferred scheme as keyEvent, per mouse button bit. A click shorter than
// a frame still reaches one mouseButtons call.
void buttonEvent(int bit, bool down) {
  if (down) {
    input.buttons |= bit;
    input.unseenButtons |= bit;
    input.deferredButtons &= ~bit;
  } else if (input.unseenButtons & bit) {
    input.deferredButtons |= bit;
  } else {
    input.buttons &= ~bit;
  }
}

void mousePosition(int& x, int& y) {
  x = input.mouseX;
  y = input.mouseY;
}

void setMousePosition(int x, int y) {
  input.mouseX = x;
  input.mouseY = y;
  backend().warpMouse(x, y);
}

// Reports the bits, then drops the ones released since the last call, as readKeyboard does for
// keys.
int mouseButtons() {
  int b = input.buttons;
  input.buttons &= ~input.deferredButtons;
  input.deferredButtons = 0;
  input.unseenButtons = 0;
  return b;
}

int takeWheel() {
  int w = input.wheel;
  input.wheel = 0;
  return w;
}

// The swap leaves the stored list empty, so each dropped file is handed out once.
std::vector<std::string> takeDroppedFiles() {
  std::vector<std::string> out;
  out.swap(input.dropped);
  return out;
}

bool windowActive() { return input.active; }

// Matching is case sensitive, and single letters are accepted in upper case only. "A" is row 1,
// place 0, giving 30 = kKeyA. "W" is row 0, place 1, giving 17 = kKeyW.
int keyCodeFromName(const std::string& name) {
  static const struct {
    const char* name;
    int code;
  } kNames[] = {{"ESC", kKeyEsc},     {"BACKSPACE", kKeyBackspace}, {"ENTER", kKeyEnter}, {"TAB", kKeyTab},
                {"SPACE", kKeySpace}, {"CTRL", kKeyCtrl},           {"SHIFT", kKeyShift},
                {"UP", kKeyUp},       {"DOWN", kKeyDown},           {"PGUP", kKeyPgUp},
                {"PGDN", kKeyPgDn}};
  for (const auto& k : kNames)
    if (name == k.name) return k.code;
  // Letters by their place on a US keyboard's rows, as scan codes number them.
  static const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const int kRowStart[] = {16, 30, 44};
  if (name.size() == 1) {
    for (int r = 0; r < 3; ++r) {
      const char* p = std::strchr(kRows[r], name[0]);
      // strchr also finds the terminating NUL, so a one-character name holding NUL is excluded
      // here.
      if (p && name[0]) return kRowStart[r] + static_cast<int>(p - kRows[r]);
    }
  }
  return -1;
}

void setHeadlessCommandHandler(std::function<void(const std::string&, const std::string&)> h) {
  headlessHandler = std::move(h);
}

// ---- window menu ----

namespace {
MenuItem* findItem(const std::string& label) {
  for (auto& m : menu)
    if (m.label == label) return &m;
  return nullptr;
}
}  // namespace

void menuClear() { menu.clear(); }

// A label already present anywhere is ignored, even under another parent. An empty or unknown
// `before` inserts at the end of the whole list. menuLabels later groups children under their
// parents.
void menuAdd(const std::string& label, const std::string& parent, const std::string& before) {
  if (findItem(label)) return;
  MenuItem item;
  item.label = label;
  item.parent = parent;
  auto at = std::find_if(menu.begin(), menu.end(), [&](const MenuItem& m) { return !before.empty() && m.label == before; });
  menu.insert(at, item);
}

// Removes the item and every item whose parent is this label. Deeper descendants are not matched.
void menuRemove(const std::string& label) {
  menu.erase(std::remove_if(menu.begin(), menu.end(),
                            [&](const MenuItem& m) { return m.label == label || m.parent == label; }),
             menu.end());
}

void menuEnable(const std::string& label, bool enabled) {
  if (MenuItem* m = findItem(label)) m->enabled = enabled;
}

bool menuHas(const std::string& label) { return findItem(label) != nullptr; }

bool menuEnabled(const std::string& label) {
  MenuItem* m = findItem(label);
  return m && m->enabled;
}

// The flag is cleared on reading, so each choice is reported once.
bool menuChosen(const std::string& label) {
  MenuItem* m = findItem(label);
  if (!m || !m->chosen) return false;
  m->chosen = false;
  return true;
}

// Lists top-level items in list order, each followed by its children. An item whose parent is not
// top-level is not listed.
std::vector<std::string> menuLabels() {
  std::vector<std::string> out;
  for (const auto& m : menu) {
    if (!m.parent.empty()) continue;
    out.push_back(m.label);
    for (const auto& c : menu)
      if (c.parent == m.label) out.push_back(c.label);
  }
  return out;
}

// Unknown or disabled items are ignored, as a click on a greyed item would be.
void menuChoose(const std::string& label) {
  MenuItem* m = findItem(label);
  if (m && m->enabled) m->chosen = true;
}

}  // namespace velt::kit
