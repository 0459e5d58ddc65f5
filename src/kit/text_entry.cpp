// The one-line text field of the name entry, fed by the window system's text events.
#include <string>

#include "kit/encoding.h"
#include "kit/kit_local.h"

namespace velt::kit {

namespace {

struct TextEntry {
  int state = kEntryClosed;
  int maxBytes = 0;
  bool cancelAllowed = false;
  int x = 0, y = 0;
  std::string text;         // CP932
  std::string composition;  // CP932
};
TextEntry entry;

// The length of the CP932 character that starts at s[i].
size_t charLength(const std::string& s, size_t i) {
  return isLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

}  // namespace

void openTextEntry(int maxBytes, bool cancelAllowed, int x, int y) {
  entry = TextEntry{};
  entry.state = kEntryTyping;
  entry.maxBytes = maxBytes > 0 ? maxBytes : 0;
  entry.cancelAllowed = cancelAllowed;
  entry.x = x;
  entry.y = y;
  backend().textInput(true, x, y);
}

void closeTextEntry() {
  if (entry.state == kEntryClosed) return;
  entry = TextEntry{};
  backend().textInput(false, 0, 0);
}

int textEntryState() { return entry.state; }
const std::string& textEntryText() { return entry.text; }
const std::string& textEntryComposition() { return entry.composition; }

void resetTextEntry() {
  if (entry.state == kEntryClosed) return;
  entry.text.clear();
  entry.composition.clear();
  entry.state = kEntryTyping;
}

void textEntryInput(const std::string& utf8) {
  if (entry.state != kEntryTyping) return;
  entry.composition.clear();
  // Character by character, so a character without a CP932 form drops alone and the field
  // never ends in half a character.
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (i + n > utf8.size()) n = utf8.size() - i;
    std::string c;
    const bool ok = utf8ToCp932(std::string_view(utf8).substr(i, n), c);
    i += n;
    if (!ok || c.empty() || static_cast<unsigned char>(c[0]) < 0x20) continue;
    if (entry.text.size() + c.size() > static_cast<size_t>(entry.maxBytes)) break;
    entry.text += c;
  }
}

void textEntryComposing(const std::string& utf8) {
  if (entry.state != kEntryTyping) return;
  entry.composition = toCp932(utf8);
}

bool textEntryKey(int code) {
  if (entry.state != kEntryTyping) return false;
  // While the input method composes, its keys are its own.
  if (!entry.composition.empty()) return code == kKeyEnter || code == kKeyPadEnter || code == kKeyEsc || code == kKeyBackspace;
  switch (code) {
    case kKeyEnter:
    case kKeyPadEnter:
      entry.state = kEntryEntered;
      return true;
    case kKeyEsc:
      if (entry.cancelAllowed) entry.state = kEntryCancelled;
      return true;
    case kKeyBackspace: {
      size_t last = 0;
      for (size_t i = 0; i < entry.text.size(); i += charLength(entry.text, i)) last = i;
      if (!entry.text.empty()) entry.text.erase(last);
      return true;
    }
    default: return false;
  }
}

}  // namespace velt::kit
