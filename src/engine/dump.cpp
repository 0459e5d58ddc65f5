// The headless state dump. Keys stay stable: tests and outside checks read them.
#include "engine/dump.h"

#include <cstdio>
#include <cstring>

#include "engine/calls.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "script/variables.h"

namespace velt::engine {
namespace {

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

std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + quote(items[i]);
  return out + "]";
}

struct BankInfo {
  char letter;
  int code;
  int count;
};
const BankInfo kBanks[] = {{'V', script::kCodeV, 10000}, {'B', script::kCodeB, 30000}, {'F', script::kCodeF, 10000},
                           {'E', script::kCodeE, 1000},  {'D', script::kCodeD, 1000},  {'R', script::kCodeR, 1000},
                           {'S', script::kCodeS, 1000},  {'L', script::kCodeL, 1000},  {'G', script::kCodeG, 100}};

const BankInfo* bank(char c) {
  for (const auto& b : kBanks)
    if (b.letter == c) return &b;
  return nullptr;
}

void addVar(std::string& out, bool& first, char letter, int n) {
  const BankInfo* b = bank(letter);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s\"%c%d\": %d", first ? "" : ", ", letter, n, script::readVar(b->code + n));
  out += buf;
  first = false;
}

}  // namespace

bool parseVarRanges(const std::string& text, std::vector<VarRange>& out, std::string& why) {
  out.clear();
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    char b1 = 0, b2 = 0;
    int a = 0, z = 0, used = 0;
    const BankInfo* info = nullptr;
    if (std::sscanf(item.c_str(), "%c%d-%c%d%n", &b1, &a, &b2, &z, &used) == 4 && used == static_cast<int>(item.size())) {
      info = b1 == b2 ? bank(b1) : nullptr;
    } else if (std::sscanf(item.c_str(), "%c%d%n", &b1, &a, &used) == 2 && used == static_cast<int>(item.size())) {
      z = a;
      info = bank(b1);
    }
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

void setDumpRanges(std::vector<VarRange> ranges) { dumpRanges = std::move(ranges); }

std::string dumpJson() {
  calls::DumpInfo d;
  calls::fillDump(d);
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "{\"frameCount\": %d, \"gameMode\": %d, \"sysScreen\": %d, \"waitMode\": %d, \"effectWait\": %d, "
                "\"confirmActive\": %d, \"skipOn\": %d, \"autoUnit\": %d, \"typingState\": %d, \"sleepMs\": %d, "
                "\"lagFrames\": %d, \"screenMode\": %d, \"windowScale\": %.6f, \"quitRequested\": %d, ",
                process.frameCount, play.gameMode, play.sysScreen, play.waitMode, play.effectWait, play.confirmActive,
                play.skipOn, play.autoUnit, play.typingState, play.sleepMs, process.lagFrames, process.screenMode,
                process.windowScale, process.quitRequested);
  std::string out = buf;
  std::snprintf(buf, sizeof buf, "\"script\": {\"name\": %s, \"pc\": %d, \"line\": %d, \"slot\": %d}, ",
                quote(d.scriptName).c_str(), d.pc, d.line, d.slot);
  out += buf;
  std::snprintf(buf, sizeof buf, "\"callDepth\": %d, \"blockDepth\": %d, ", d.callDepth, d.blockDepth);
  out += buf;
  out += "\"message\": " + quote(d.message) + ", \"speaker\": " + quote(d.speaker) + ", \"voice\": " + quote(d.voice) +
         ", \"background\": " + quote(d.background) + ", \"sprites\": " + list(d.sprites) +
         ", \"choices\": " + list(d.choices) + ", ";
  // The window menu as shown: "label" or "label (grey)".
  std::vector<std::string> menu;
  for (const auto& l : kit::menuLabels()) menu.push_back(kit::menuEnabled(l) ? l : l + " (grey)");
  out += "\"menu\": " + list(menu) + ", ";
  out += "\"vars\": {";
  bool first = true;
  for (int i = 0; i < 1000; ++i)
    if (script::vars.S[static_cast<size_t>(i)] != 0) addVar(out, first, 'S', i);
  for (int i = 0; i < 100; ++i)
    if (script::vars.G[static_cast<size_t>(i)] != 0) addVar(out, first, 'G', i);
  for (const auto& r : dumpRanges)
    for (int n = r.first; n <= r.last; ++n) {
      if ((r.bank == 'S' && script::vars.S[static_cast<size_t>(n)] != 0) ||
          (r.bank == 'G' && script::vars.G[static_cast<size_t>(n)] != 0))
        continue;  // already listed
      addVar(out, first, r.bank, n);
    }
  out += "}}\n";
  return out;
}

bool writeDump(const std::string& path) {
  std::string json = dumpJson();
  return kit::writeFile(path, json.data(), json.size());
}

}  // namespace velt::engine
