// The headless state dump. Keys stay stable: tests and outside checks read them.
#include "engine/dump.h"

#include <cstdio>
#include <cstring>

#include "choices/choices.h"
#include "core/serialize.h"
#include "graphics/graphics.h"
#include "script/control_flow.h"
#include "script/interpreter.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "system/system.h"
#include "text/text.h"
#include "sound/sound.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "core/variables.h"

namespace velt::engine {

using namespace velt::core;
namespace {

// The extra variable ranges the dump lists, set by setDumpRanges. Each variable in them is listed
// even when zero, after the non-zero S and G variables. While the list is empty, only non-zero S
// and G values appear.
std::vector<VarRange> dumpRanges;

std::string quote(const std::string& cp932) {
  std::string s = kit::toUtf8(cp932), out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A JSON array of quoted items separated by ", "; an empty vector gives "[]".
std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + quote(items[i]);
  return out + "]";
}

// A variable bank's letter, the base code added to an index before readVar, and its number of
// variables, which bounds the indices parseVarRanges accepts.
struct BankInfo {
  char letter;
  int code;
  int count;
};
const BankInfo kBanks[] = {{'V', core::kCodeV, 10000}, {'B', core::kCodeB, 30000}, {'F', core::kCodeF, 10000},
                           {'E', core::kCodeE, 1000},  {'D', core::kCodeD, 1000},  {'R', core::kCodeR, 1000},
                           {'S', core::kCodeS, 1000},  {'L', core::kCodeL, 1000},  {'G', core::kCodeG, 100}};

// A linear, case-sensitive search by letter. A letter not in kBanks gives nullptr, which
// parseVarRanges treats as a bad item.
const BankInfo* bank(char c) {
  for (const auto& b : kBanks)
    if (b.letter == c) return &b;
  return nullptr;
}

// Appends one "Xn": value pair, with a leading ", " unless it is the first pair. The value comes
// from readVar at the bank's code plus n; for example, 'F' and 12 give "F12": value. The letter
// must be one of kBanks, because b is used unchecked.
void addVar(std::string& out, bool& first, char letter, int n) {
  const BankInfo* b = bank(letter);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s\"%c%d\": %d", first ? "" : ", ", letter, n, core::readVar(b->code + n));
  out += buf;
  first = false;
}

}  // namespace

// Splits the text on commas. Each item is either "Xa-Xb", with the same bank letter at both ends,
// or "Xa", read as a-a. "V0-V99,E999" gives {V,0,99} and {E,999,999}. On failure, out keeps the
// items parsed before the bad one.
bool parseVarRanges(const std::string& text, std::vector<VarRange>& out, std::string& why) {
  out.clear();
  size_t pos = 0;
  // An empty text, or a trailing comma, yields an empty item that matches neither form, so it is
  // reported as bad.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    char b1 = 0, b2 = 0;
    int a = 0, z = 0, used = 0;
    const BankInfo* info = nullptr;
    // %n records how many characters were consumed, and comparing it with the item size rejects
    // trailing text. "V5" matches only two fields here, so it falls through to the single form.
    if (std::sscanf(item.c_str(), "%c%d-%c%d%n", &b1, &a, &b2, &z, &used) == 4 && used == static_cast<int>(item.size())) {
      // Differing letters, as in "V0-F9", leave info null and fail.
      info = b1 == b2 ? bank(b1) : nullptr;
    } else if (std::sscanf(item.c_str(), "%c%d%n", &b1, &a, &used) == 2 && used == static_cast<int>(item.size())) {
      z = a;
      info = bank(b1);
    }
    // Rejects a negative start, a reversed range such as V9-V1, and an end past the bank. G100
    // fails because G holds 100 variables, G0 to G99.
    if (!info || a < 0 || z < a || z >= info->count) {
      why = "bad variable range \"" + item + "\" (use for example V0-V99,F0-F99,E999)";
      return false;
    }
    out.push_back({b1, a, z});
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return true;
}

// Replaces the whole list; dumpJson reads it again on each call.
void setDumpRanges(std::vector<VarRange> ranges) { dumpRanges = std::move(ranges); }

namespace {

// Writes every field a record's walk gives as "name": value.
struct JsonFields {
  // The string is owned by dumpJson. Every field ends with ", ", so the next key can follow
  // without checking whether it is first.
  std::string& out;
  void operator()(const char* name, int& value) { out += std::string("\"") + name + "\": " + std::to_string(value) + ", "; }
  void operator()(const char* name, double& value) {
    char buf[64];
    // Doubles are written with six fixed decimals: 0.5 becomes 0.500000.
    std::snprintf(buf, sizeof buf, "\"%s\": %.6f, ", name, value);
    out += buf;
  }
  void operator()(const char* name, std::string& value) { out += std::string("\"") + name + "\": " + quote(value) + ", "; }
};

}  // namespace

// Appends the sections in a fixed order, each ending with ", " so the next can follow: process and
// play fields, the running script, call depths, texts, layers, choices, page, sound, menu, confirm
// box, save slots and variables. The variables section closes the object.
std::string dumpJson() {
  std::string out = "{";
  JsonFields fields{out};
  walkProcess(fields, process);
  walkPlay(fields, play);
  // The running script: slot 1 while a sub-script runs.
  const int running = S(kSubScript) != 0 ? 1 : 0;
  const script::ScriptSlot& s = script::slots.slot[static_cast<size_t>(running)];
  // One buffer shared by every formatted section below.
  char buf[512];
  std::snprintf(buf, sizeof buf, "\"script\": {\"name\": %s, \"pc\": %d, \"line\": %d, \"slot\": %d}, ",
                quote(s.name).c_str(), s.pc, s.currentLine, running);
  out += buf;
  std::snprintf(buf, sizeof buf, "\"callDepth\": %d, \"blockDepth\": %d, ", script::callStack.depth,
                script::callStack.blockDepth);
  out += buf;
  walkTexts(fields, script::interp);
  // There are always three sprite entries; those at index layoutCount and above stay "". With
  // layoutCount 1 the result is [name, "", ""].
  std::vector<std::string> sprites{"", "", ""};
  for (size_t i = 0; i < sprites.size(); ++i)
    if (static_cast<int>(i) < graphics::layers.layoutCount) sprites[i] = graphics::layers.sprites[i].name;
  out += "\"background\": " + quote(graphics::layers.bg.name) + ", \"sprites\": " + list(sprites) +
         ", \"choices\": " + list(script::offeredChoices()) + ", ";
  // The shown items of a menu or map in screen pixels, and the one pointed at.
  out += "\"choiceItems\": [";
  bool firstItem = true;
  for (const choices::ShownItem& it : choices::shownItems()) {
    std::snprintf(buf, sizeof buf, "{\"text\": %s, \"x1\": %d, \"y1\": %d, \"x2\": %d, \"y2\": %d}",
                  quote(it.text).c_str(), it.x1, it.y1, it.x2, it.y2);
    out += (firstItem ? "" : ", ") + std::string(buf);
    firstItem = false;
  }
  out += "], \"hover\": " + std::to_string(choices::hoverItem()) + ", ";
  // The message window's page: its lines as laid out, the glyph entries, the click-wait mark.
  const text::PageState page = text::pageState();
  // The format opens with "]" because it is appended to the lines list after that list's own
  // closing bracket is cut off.
  std::snprintf(buf, sizeof buf, "], \"glyphs\": %d, \"clickWait\": %d, \"windowShown\": %d}, ", page.glyphs,
                page.clickWait, page.windowShown);
  // The list loses its last character, the "]", and buf supplies it. ["a"] becomes ["a" followed
  // by ], "glyphs": ...
  out += "\"page\": {\"lines\": " + list(page.lines).substr(0, list(page.lines).size() - 1) + buf;
  const sound::DumpState snd = sound::dumpState();
  std::snprintf(buf, sizeof buf, "\"music\": %d, \"musicPlaying\": %d, ", snd.music, snd.musicPlaying);
  out += "\"sound\": {\"voice\": " + quote(snd.voice) + ", \"effect\": " + quote(snd.effect) + ", " + buf +
         "\"loops\": " + list(snd.loops) + ", \"streamPos\": " + std::to_string(snd.streamPos) + "}, ";
  // The window menu as shown: "label" or "label (grey)".
  std::vector<std::string> menu;
  for (const auto& l : kit::menuLabels()) menu.push_back(kit::menuEnabled(l) ? l : l + " (grey)");
  out += "\"menu\": " + list(menu) + ", ";
  // The open confirmation box (kind 0: none) with the centres of its buttons, and the saves.
  const system::ConfirmView box = system::confirmView();
  std::snprintf(buf, sizeof buf, "\"confirm\": {\"kind\": %d, \"text\": %s, \"yes\": [%d, %d], \"no\": [%d, %d]}, ",
                box.kind, quote(box.text).c_str(), box.yesX, box.yesY, box.noX, box.noY);
  out += buf;
  out += "\"slots\": {";
  bool firstSlot = true;
  // Slot numbers become string keys, since JSON keys must be strings.
  for (const auto& [n, label] : system::slotList()) {
    out += (firstSlot ? "\"" : ", \"") + std::to_string(n) + "\": " + quote(label);
    firstSlot = false;
  }
  out += "}, ";
  out += "\"vars\": {";
  bool first = true;
  // All 1000 S and 100 G variables are scanned, matching their counts in kBanks, and only the
  // non-zero ones are listed.
  for (int i = 0; i < 1000; ++i)
    if (core::vars.S[static_cast<size_t>(i)] != 0) addVar(out, first, 'S', i);
  for (int i = 0; i < 100; ++i)
    if (core::vars.G[static_cast<size_t>(i)] != 0) addVar(out, first, 'G', i);
  for (const auto& r : dumpRanges)
    for (int n = r.first; n <= r.last; ++n) {
      // S and G entries that are non-zero were already listed above; skipping them keeps the keys
      // unique. Zero entries in a range, and every variable in the other banks, are still listed.
      if ((r.bank == 'S' && core::vars.S[static_cast<size_t>(n)] != 0) ||
          (r.bank == 'G' && core::vars.G[static_cast<size_t>(n)] != 0))
        continue;  // already listed
      addVar(out, first, r.bank, n);
    }
  // Closes the vars object and then the top-level object, followed by a newline.
  out += "}}\n";
  return out;
}

bool writeDump(const std::string& path) {
  std::string json = dumpJson();
  // Writes the whole dump at once and returns writeFile's result.
  return kit::writeFile(path, json.data(), json.size());
}

}  // namespace velt::engine
