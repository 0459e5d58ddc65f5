// Saving and loading: the global file, the slots, quick and automatic saves, copy, move and
// delete. Every file is written whole beside the old one and renamed over it; a slot is
// checked whole before the scene is touched.
#include "system/save_slots.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/bytes.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "script/interpreter.h"
#include "script/script_ops.h"
#include "script/slot.h"
#include "sound/sound.h"
#include "system/confirm.h"
#include "text/text.h"

namespace velt::system {

using namespace velt::core;

SaveState saves;
SaveHooks saveHooks;

namespace {

// Kept CP932 names of the texts the system shows of itself.
std::string cp(const char8_t* s) { return kit::toCp932(s); }

bool fileExists(const std::string& path) { return kit::fileExists(path); }

// A CP932 text cut to at most `max` bytes without splitting a double-byte character.
std::string cutText(const std::string& s, size_t max) {
  // Returns unchanged when the text already fits. Otherwise it walks characters, treating
  // 0x81–0x9F and 0xE0–0xFC as two-byte lead bytes, and stops before the first character that
  // would pass `max`. Example: max 3 and "A" followed by two double-byte characters (5 bytes): i
  // goes 0→1→3, then 3+2 exceeds 3, so 3 bytes are kept.
  if (s.size() <= max) return s;
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t len = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
    if (i + len > max) break;
    i += len;
  }
  return s.substr(0, i);
}

GlobalParts globalFromMemory() {
  GlobalParts g;
  // Gathers what the global file carries: the read, seen and third flag areas, the E bits, every G
  // setting, and the byte variables from kGlobalByteFirst to the end of B.
  g.readMarks = vars.readMarks;
  g.seenFlags = vars.seenFlags;
  g.thirdFlags = saves.thirdFlags;
  g.bits = vars.E;
  for (int i = 0; i < kSettingCount; ++i) g.settings[static_cast<size_t>(i)] = G(i);
  std::copy(vars.B.begin() + kGlobalByteFirst, vars.B.end(), g.globalBytes.begin());
  return g;
}

// Writes the global file; the flag areas are merged with the sound file on disk, or copied.
bool writeGlobal(bool merge) {
  // With no save folder, neither the global file nor any slot can be written, so the caller's save
  // stops here.
  if (process.paths.saveDir.empty()) {
    saves.lastProblem = "there is no save folder";
    return false;
  }
  const std::string path = slotPath(0);
  std::vector<uint8_t> file;
  // A missing file is not an error: `file` stays empty and buildGlobalFile starts from nothing.
  if (kit::readFile(path, file)) {
    std::string why;
    if (!checkGlobalFile(file.data(), file.size(), why)) {
      // Keep a damaged file aside instead of writing over what might still be rescued.
      reportError(kReportResource, path + ": " + why + "; kept as " + path + ".bad");
      // If the damaged file cannot be moved aside, nothing is written, so the damaged bytes are
      // not overwritten.
      if (!kit::renameFile(path, path + ".bad")) {
        saves.lastProblem = path + ": cannot keep the damaged file aside";
        return false;
      }
      file.clear();
    }
  } else {
    file.clear();
  }
  // The leading four bytes of an existing, full-sized global file are remembered before the file
  // is rebuilt.
  if (file.size() == kGlobalSize) std::copy_n(file.begin(), 4, saves.globalKept.begin());
  // `merge` is true from saveSlot and false from writeGlobalFlags. How the flag areas are combined
  // with the bytes already in `file` is decided inside buildGlobalFile.
  buildGlobalFile(file, globalFromMemory(), merge);
  std::string why;
  if (!kit::writeFile(path, file.data(), file.size(), &why)) {
    saves.lastProblem = path + ": cannot be written: " + why;
    return false;
  }
  return true;
}

// Nearest-neighbour scaling with `bits` fraction bits from a whole picture.
void scaleInto(std::vector<uint8_t>& out, int w, int h, const kit::Surface& src, int bits) {
  // The source step per output pixel is a fixed-point value with `bits` fraction bits. Example:
  // source width 800, w 160, bits 8 gives fx = 204800/160 = 1280, so output x 1 reads source x
  // 1280>>8 = 5.
  const int64_t fx = (int64_t{src.width} << bits) / w, fy = (int64_t{src.height} << bits) / h;
  for (int y = 0; y < h; ++y) {
    const int64_t sy = (y * fy) >> bits;
    // Rows or columns falling outside the source are skipped, and those output pixels keep their
    // zero fill.
    if (sy < 0 || sy >= src.height) continue;
    const uint32_t* row = src.row(static_cast<int>(sy));
    for (int x = 0; x < w; ++x) {
      const int64_t sx = (x * fx) >> bits;
      if (sx < 0 || sx >= src.width) continue;
      put32(&out[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4], row[sx]);
    }
  }
}

bool scaleImage(std::vector<uint8_t>& out, int w, int h, int image, int bits) {
  const kit::Surface* s = kit::surface(image);
  // A missing or empty surface leaves `out` untouched and reports false.
  if (!s || s->width <= 0 || s->height <= 0) return false;
  scaleInto(out, w, h, *s, bits);
  return true;
}

// The zoomed background: the part shown on screen, sampled in steps of 1/16 pixel.
void zoomThumbnail(std::vector<uint8_t>& out, int w, int h, const kit::Surface& src) {
  // Each input is shifted or checked before use. A zero or negative scale or size returns at once,
  // so the divisions below never divide by zero.
  const int64_t z = S(kZoomScale) >> 8;
  const int64_t zw = S(kZoomWidth), zh = S(kZoomHeight);
  if (z <= 0 || zw <= 0 || zh <= 0) return;  // no zoom to show: leave the thumbnail empty
  const int64_t cx = S(kZoomCentreX) >> 8, cy = S(kZoomCentreY) >> 8;
  // The steps are in sixteenths of a source pixel: output pixel x reads x*stepX/16 source pixels
  // right of the left edge x0, which lies left of the zoom centre cx by an amount that shrinks as
  // z grows.
  const int64_t stepX = zw * 8000 / w / z, stepY = zh * 8000 / h / z;
  const int64_t x0 = cx - zw * 250 / z, y0 = cy - zh * 250 / z;
  for (int y = 0; y < h; ++y) {
    const int64_t sy = y * stepY / 16 + y0;
    if (sy < 0 || sy >= src.height) continue;
    const uint32_t* row = src.row(static_cast<int>(sy));
    for (int x = 0; x < w; ++x) {
      const int64_t sx = x * stepX / 16 + x0;
      if (sx < 0 || sx >= src.width) continue;
      put32(&out[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4], row[sx]);
    }
  }
}

std::vector<uint8_t> makeThumbnail(int w, int h) {
  // The buffer is w*h*4 zero bytes and is returned even when no source gives a picture. A zero
  // width or height (both are clamped to at least 0) gives an empty vector.
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  if (w <= 0 || h <= 0) return out;
  const std::string& bg = graphics::layers.bg.name;
  // Sources are tried in order. First an image named "thm1_" plus the background's name. Then the
  // thumbnail a script named. Then the zoomed background while a zoom is active. Last, a snapshot
  // of the whole scene.
  if (!bg.empty()) {
    const int image = resources::loadImage("thm1_" + bg);
    if (image >= 0) {
      scaleImage(out, w, h, image, 8);
      // Images loaded here are deleted once scaled. The snapshot at the end is not deleted in this
      // function.
      kit::deleteSurface(image);
      return out;
    }
  }
  const std::string& named = script::interp.saveThumbnail;
  if (!named.empty()) {
    const int image = resources::loadImage(named);
    if (image >= 0) {
      scaleImage(out, w, h, image, 8);
      kit::deleteSurface(image);
    }
    return out;  // a picture that cannot be loaded leaves the thumbnail empty
  }
  if (S(kZoomState) != 0) {
    if (const kit::Surface* z = kit::surface(graphics::layers.bg.zoomImage)) {
      zoomThumbnail(out, w, h, *z);
      return out;
    }
  }
  const int shot = saveHooks.snapshot ? saveHooks.snapshot() : graphics::composeSnapshot();
  // The snapshot is scaled with 4 fraction bits, the loaded images with 8.
  scaleImage(out, w, h, shot, 4);
  return out;
}

int recordLineAt(const script::ScriptSlot& s, int pc) {
  // Reads a little-endian 16-bit value at pc. It returns 0 when pc is negative or the two bytes
  // would pass either codeSize or the code vector, so a bad position never reads out of bounds.
  if (pc < 0 || pc + 2 > s.codeSize || static_cast<size_t>(pc) + 2 > s.code.size()) return 0;
  return s.code[static_cast<size_t>(pc)] | (s.code[static_cast<size_t>(pc) + 1] << 8);
}

// The interpreter's state into S800..S850, so it travels in the system block.
void mirrorInterpreter() {
  const script::CallStack& cs = script::callStack;
  const script::ScriptSlot& s0 = script::slots.slot[0];
  S(800) = cs.depth;
  // In choice and click-map modes the current block level is stored one lower than the live value.
  S(801) = cs.blockDepth - ((play.gameMode == kModeChoice || play.gameMode == kModeClickMap) ? 1 : 0);
  // S802 is the interpreter's own: the record it was running, which a load runs again.
  S(805) = play.gameMode;
  S(806) = play.waitMode;
  S(807) = graphics::layers.layoutCount == -1 ? -1 : graphics::layers.layoutCount;
  for (int i = 0; i < 10; ++i) {
    S(810 + i) = cs.frames[static_cast<size_t>(i)].resumePc;
    S(820 + i) = cs.frames[static_cast<size_t>(i)].blockDepth;
    // Zeroed so that every saved slot carries the same values here.
    S(830 + i) = 0;  // block targets: our blocks find their ends in the records
    S(840 + i) = 0;
  }
  // The line of the record at the saved read position. finishLoad compares it with the reloaded
  // script to find the record again if the code moved.
  S(850) = recordLineAt(s0, S(802));
}

SlotHeader headerFromMemory() {
  SlotHeader h;
  const graphics::Layers& l = graphics::layers;
  h.label = slotLabelNow();
  h.script = script::slots.slot[0].name;
  for (int i = 0; i < 10; ++i) h.callScripts[static_cast<size_t>(i)] = script::callStack.frames[static_cast<size_t>(i)].scriptName;
  h.background = l.bg.name;
  h.overlay = l.overlay.name;
  for (int i = 0; i < 40 && i < graphics::kSpriteSlots; ++i) h.sprites[static_cast<size_t>(i)] = l.sprites[i].name;
  h.lastVoice = script::interp.replayVoice;
  h.thumbnailName = script::interp.saveThumbnail;
  h.message = script::interp.message;
  h.names = saves.names;
  for (int i = 0; i < 32 && i < graphics::kObjectSlots; ++i) h.objects[static_cast<size_t>(i)] = l.objects[i].name;
  h.face = l.face.name;
  h.speaker = script::interp.speaker;
  h.voice = script::interp.voice;
  h.backgroundAnim = l.bg.movieName;
  h.backgroundVoice = script::interp.bgVoice;
  h.loopEffect = sound::savedNames().loopEffect;
  // The hook runs before the bounding below, so texts it fills in are cut to size as well.
  if (saveHooks.collect) saveHooks.collect(h);
  // Bound every text so the fixed part always fits the block whole (a page is far shorter).
  auto bound = [](std::string& s, size_t max) { s = cutText(s, max); };
  // Each text is cut with cutText, so a double-byte character is never split at the limit.
  bound(h.label, 256);
  bound(h.script, 128);
  for (auto& s : h.callScripts) bound(s, 128);
  bound(h.background, 128);
  bound(h.overlay, 128);
  bound(h.mask, 128);
  for (auto& s : h.sprites) bound(s, 128);
  bound(h.windowText, 2048);
  bound(h.lastVoice, 128);
  bound(h.thumbnailName, 128);
  bound(h.message, 2048);
  for (auto& s : h.names) bound(s, 128);
  bound(h.loopEffect, 128);
  for (auto& s : h.objects) bound(s, 128);
  for (std::string* s : {&h.face, &h.windowVariant, &h.speaker, &h.voice, &h.backgroundAnim, &h.backgroundVoice})
    bound(*s, 128);
  for (auto& s : h.marks) bound(s, 128);
  return h;
}

// Checks that a slot can be loaded here: the file whole, and the script it runs.
bool checkSlot(int n, SlotHeader& h, SlotVars& v, std::string& why) {
  std::vector<uint8_t> file;
  const std::string path = slotPath(n);
  if (!kit::readFile(path, file)) {
    why = slotFileName(n) + " cannot be read";
    return false;
  }
  SlotLimits limits;
  // The limits are handed to readSlotFile so the file's depths and positions are judged against
  // this engine's capacities.
  limits.maxCallDepth = script::kMaxCallDepth;
  limits.maxBlockDepth = script::kChoiceLevels - 1;
  limits.codeCapacity = script::kCodeCapacity;
  // The error text from readSlotFile is prefixed with the slot's file name before it reaches the
  // player's report.
  if (!readSlotFile(file.data(), file.size(), thumbWidth(), thumbHeight(), limits, h, v, why)) {
    why = slotFileName(n) + " " + why;
    return false;
  }
  // The scripts it names must be there and sound, and the read position inside the code.
  auto present = [&](const std::string& name, int pos) {
    std::vector<uint8_t> bytes;
    int base = -1;
    script::ScriptSlot probe;
    std::string problem;
    // The script must both be found under its upper-cased CP932 name and parse. Either failure
    // gives the same refusal.
    if (!resources::readScriptEntry(kit::upperCp932(name), bytes, base) ||
        !script::parseScriptImage(bytes.data(), bytes.size(), probe, problem)) {
      why = slotFileName(n) + " runs the script " + name + ", which this game does not have";
      return false;
    }
    // A position equal to codeSize is accepted; only a position beyond it is refused.
    if (pos > probe.codeSize) {
      why = slotFileName(n) + ": position " + std::to_string(pos) + " lies past the end of " + name;
      return false;
    }
    return true;
  };
  // The running script is checked at S802, then each call frame's script at its resume position
  // S810+i, for the S800 frames the file records.
  if (!present(h.script, v.S[802])) return false;
  for (int i = 0; i < v.S[800]; ++i)
    if (!present(h.callScripts[static_cast<size_t>(i)], v.S[810 + static_cast<size_t>(i)])) return false;
  return true;
}

// All six name entries are replaced by the saved ones.
void applyName(std::array<std::string, 6>& names, const SlotHeader& h) { names = h.names; }

}  // namespace

int slotsPerPage() { return std::max(1, settings.slotsPerRow * settings.slotRows); }
// A zero byte in the configuration means 10 pages.
int pageCount() { return configByte(1530) ? configByte(1530) : 10; }
int autoSavePage() { return configByte(1531); }
int quickSavePage() { return configByte(1532); }
// Negative configured sizes become 0, which makes makeThumbnail return an empty picture.
int thumbWidth() { return std::max(0, configShort(1504)); }
int thumbHeight() { return std::max(0, configShort(1506)); }

std::string slotPath(int n) { return process.paths.saveDir + "/" + slotFileName(n); }

// Example result: "2024/05/01 09:03:07\n" followed by the chapter title. If localtime fails, the
// zeroed tm prints as "1900/01/00 00:00:00".
std::string slotLabelNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  if (const std::tm* p = std::localtime(&t)) tm = *p;
  std::string title = saves.names[5];
  // A title of "0" counts as no title.
  if (title == "0") title.clear();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d/%02d/%02d %02d:%02d:%02d\n", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf + title;
}

bool saveSlot(int n) {
  saves.lastProblem.clear();
  // Slot 0 (the global file) may be saved outside a game; any numbered slot needs S(kPlayContext)
  // 1.
  if (n < 0 || n > kMaxSlot) return false;
  if (n >= 1 && S(kPlayContext) != 1) {
    saves.lastProblem = "saving is possible only during a game";
    return false;
  }
  // Example: 10 slots per page, slot 23 → (22)/10+1 = page 3. Slot 0 is page 0.
  const int page = n >= 1 ? (n - 1) / slotsPerPage() + 1 : 0;
  const bool special = page == quickSavePage() || page == autoSavePage();
  // The global file is written first. A failure there stops before the slot is touched, but a
  // later slot failure leaves the new global file in place.
  if (!writeGlobal(true)) return false;
  if (n == 0) return true;
  // Must run before headerFromMemory and buildSlotFile, so the S800..S850 mirror is part of the
  // saved variables.
  mirrorInterpreter();
  const SlotHeader h = headerFromMemory();
  const int w = thumbWidth(), hh = thumbHeight();
  const std::vector<uint8_t> thumb = makeThumbnail(w, hh);
  const std::vector<uint8_t> file = buildSlotFile(h, thumb, w, hh, vars);
  std::string why;
  if (!kit::writeFile(slotPath(n), file.data(), file.size(), &why)) {
    saves.lastProblem = slotFileName(n) + " cannot be written: " + why;
    return false;
  }
  saves.slotExists[static_cast<size_t>(n)] = 1;
  saves.slotLabels[static_cast<size_t>(n)] = h.label;
  // Quick and automatic pages never become the "latest save" that the game remembers.
  if (!special) {
    settings.latestSave = n;
    settings.latestSavePage = saves.shownPage;
    writeGameInt("LATEST_SAVE", n);
    writeGameInt("LATEST_SAVE_PAGE", saves.shownPage);
  }
  return true;
}

bool writeGlobalFlags() { return writeGlobal(false); }

bool loadSlotFile(int n) {
  saves.lastProblem.clear();
  // Slot 0 is the global file, read at start-up.
  if (n == 0) {
    std::vector<uint8_t> file;
    std::string why;
    const std::string path = slotPath(0);
    const bool read = kit::readFile(path, file);
    if (read && checkGlobalFile(file.data(), file.size(), why)) {
      GlobalParts g;
      readGlobalFile(file.data(), g);
      // The flag areas and E bits are OR-merged, so flags already set in memory survive. Settings
      // and global bytes are replaced outright.
      for (size_t i = 0; i < g.readMarks.size(); ++i) vars.readMarks[i] |= g.readMarks[i];
      for (size_t i = 0; i < g.seenFlags.size(); ++i) vars.seenFlags[i] |= g.seenFlags[i];
      for (size_t i = 0; i < g.thirdFlags.size(); ++i) saves.thirdFlags[i] |= g.thirdFlags[i];
      for (size_t i = 0; i < g.bits.size(); ++i) vars.E[i] |= g.bits[i];
      for (int i = 0; i < kSettingCount; ++i) G(i) = g.settings[static_cast<size_t>(i)];
      std::copy(g.globalBytes.begin(), g.globalBytes.end(), vars.B.begin() + kGlobalByteFirst);
      std::copy_n(file.begin(), 4, saves.globalKept.begin());
      return true;
    }
    // Both a missing and a damaged file clear the flags and settings.
    vars.readMarks.fill(0);
    vars.seenFlags.fill(0);
    saves.thirdFlags.fill(0);
    vars.E.fill(0);
    for (int i = 0; i < kSettingCount; ++i) G(i) = 0;
    // A damaged file also clears the global bytes and reports false. A missing file keeps those
    // bytes and reports true.
    if (read) {
      // Damaged: everything it carries starts cleared; the file is kept aside at the next write.
      std::fill(vars.B.begin() + kGlobalByteFirst, vars.B.end(), 0);
      reportError(kReportResource, path + ": " + why);
      saves.lastProblem = why;
      return false;
    }
    // No file yet: the settings that have defaults in the game description.
    const int d[] = {66, 63, 54, 55, 56, 57, 67, 48, 47, 46, 69, 58, 65};
    (void)d;
    return true;
  }
  if (n < 0 || n > kMaxSlot) return false;
  // A missing slot returns false without a notice. A slot that exists but fails the check is
  // reported and refused with a notice.
  if (!fileExists(slotPath(n))) return false;
  SlotHeader h;
  auto v = std::make_unique<SlotVars>();
  std::string why;
  if (!checkSlot(n, h, *v, why)) {
    saves.lastProblem = why;
    reportError(kReportResource, why);
    noticeLoadRefused(why);
    return false;
  }
  // Nothing in the running game changes here. The checked data waits until the spine calls
  // finishLoad.
  saves.pendingHeader = std::move(h);
  saves.pendingVars = std::move(v);
  saves.loadPending = true;
  request(kRequestLoadSlot);
  return true;
}

void finishLoad() {
  // loadPending is cleared and the pending data moved out first, so a second call does nothing.
  if (!saves.loadPending || !saves.pendingVars) return;
  saves.loadPending = false;
  const SlotHeader h = std::move(saves.pendingHeader);
  const std::unique_ptr<SlotVars> v = std::move(saves.pendingVars);

  // The banks: everything the slot holds except the global byte variables and S6.
  const int keepS6 = S(kNameChanged);
  vars.V = v->V;
  // Only the bytes below kGlobalByteFirst come from the slot; the global bytes stay as the global
  // file set them.
  std::copy(v->B.begin(), v->B.begin() + kGlobalByteFirst, vars.B.begin());
  vars.F = v->F;
  vars.D = v->D;
  vars.R = v->R;
  vars.L = v->L;
  vars.S = v->S;
  S(kNameChanged) = keepS6;

  applyName(saves.names, h);
  script::Interpreter& in = script::interp;
  in.message = h.message;
  in.speaker = h.speaker;
  in.voice = h.voice;
  in.replayVoice = h.lastVoice;
  in.saveThumbnail = h.thumbnailName;
  in.bgVoice = h.backgroundVoice;

  // The scene, in order: background, overlay, sprites, objects, face.
  graphics::cmdObjDel(255);
  graphics::cmdBgKeep(h.background, 0);
  graphics::cmdOvr(h.overlay, 0);
  // Read after vars.S is restored, so this is the layout count saved in S807. A positive count
  // lays out at most five sprites through cmdSpr; -1 restores all named sprite slots directly as a
  // free layout.
  const int spriteCount = S(807);
  if (spriteCount > 0) {
    std::vector<std::string> names(h.sprites.begin(), h.sprites.begin() + std::min(spriteCount, 5));
    graphics::cmdSpr(names, 0);
  } else if (spriteCount == -1) {
    for (int i = 0; i < 40 && i < graphics::kSpriteSlots; ++i) graphics::layers.sprites[i].name = h.sprites[static_cast<size_t>(i)];
    graphics::rebuildFreeSprites();
    graphics::layers.layoutCount = -1;
  }
  for (int i = 0; i < 32 && i < graphics::kObjectSlots; ++i)
    if (!h.objects[static_cast<size_t>(i)].empty()) graphics::cmdObjSet(i, h.objects[static_cast<size_t>(i)], 0, 0);
  graphics::cmdFace(h.face, 0);

  // The script: call stack, script, block level, read position.
  script::CallStack& cs = script::callStack;
  // The call stack is rebuilt from scratch. Depths and block levels from the file are clamped into
  // the engine's ranges, and frames at or beyond the depth get an empty script name.
  cs = script::CallStack{};
  cs.depth = std::clamp(S(800), 0, script::kMaxCallDepth);
  for (int i = 0; i < 10; ++i) {
    script::CallFrame& f = cs.frames[static_cast<size_t>(i)];
    f.scriptName = i < cs.depth ? h.callScripts[static_cast<size_t>(i)] : std::string();
    f.resumePc = S(810 + i);
    f.blockDepth = std::clamp(S(820 + i), 0, script::kChoiceLevels - 1);
  }
  // The generation counter advances before the script is opened.
  ++play.scriptGeneration;
  script::openScript(h.script, 0);
  cs.blockDepth = std::clamp(S(801), 0, script::kChoiceLevels - 1);
  script::ScriptSlot& s0 = script::slots.slot[0];
  // Example: S802 900 with a 600-byte script gives pc 600. If the 16-bit line stored at pc then
  // differs from S850, findLine searches for line S850+1.
  s0.pc = std::clamp(S(802), 0, std::max(0, s0.codeSize));
  if (S(850) != 0 && recordLineAt(s0, s0.pc) != S(850)) script::findLine(S(850) + 1);
  play.waitMode = 0;
  // The saved wait and game modes are not restored; a load always resumes in plain script mode.
  play.gameMode = kModeScript;
  graphics::layers.layoutCount = spriteCount;

  // The sound the save heard: its music from the start, its looped effect, its background voice.
  sound::restoreAfterLoad({h.loopEffect, h.backgroundVoice, h.lastVoice}, S(808));
  // The page on screen at the save comes back whole, in the read colour when that is asked for.
  if (!h.message.empty()) {
    // S31 is the colour used when G(kColourReadText) is set, otherwise S30.
    text::showMessage(h.message, G(kColourReadText) ? S(31) : S(30));
    text::showWholeText();
  }
  if (saveHooks.restore) saveHooks.restore(h);
  // The mask is applied last, after the hook's restore.
  if (!h.mask.empty()) graphics::cmdMask(h.mask);
  // The flag makes autoSaveNow refuse while it is set.
  play.justLoaded = 1;
}

// Quick and automatic saves rotate ten slots starting at the page's first slot. The newest save is
// always the first slot.
bool quickOrAutoSave(int page) {
  if (page <= 0) return false;
  // Nothing is rotated or deleted unless the save itself can happen.
  if (S(kPlayContext) != 1) {
    saves.lastProblem = "saving is possible only during a game";
    return false;
  }
  const int s = (page - 1) * slotsPerPage() + 1;
  if (s < 1 || s + 9 > kMaxSlot) return false;
  int f = s;
  while (f <= s + 9 && fileExists(slotPath(f))) ++f;
  if (f > s + 9) f = s + 9;  // all ten used: the oldest is replaced by the shift below
  for (int i = f; i > s; --i)
    if (!kit::renameFile(slotPath(i - 1), slotPath(i))) {
      saves.lastProblem = slotFileName(i - 1) + " cannot be moved";
      refreshSlotList();
      return false;
    }
  const bool ok = saveSlot(s);
  refreshSlotList();
  return ok;
}

bool quickSaveNow() { return quickOrAutoSave(quickSavePage()); }

bool autoSaveNow() {
  // No automatic save outside a game, while saving is restricted, without an auto page, or
  // straight after a load.
  if (S(kPlayContext) == 0 || S(kSaveMode) > 0 || autoSavePage() == 0 || play.justLoaded) return false;
  return quickOrAutoSave(autoSavePage());
}

bool quickLoadNow() {
  if (quickSavePage() <= 0) return false;
  // Loads the first slot of the quick page, which the rotation keeps as the newest quick save.
  return loadSlotFile((quickSavePage() - 1) * slotsPerPage() + 1);
}

bool copySlot(int from, int to) {
  if (from < 1 || from > kMaxSlot || to < 1 || to > kMaxSlot || from == to) return false;
  std::vector<uint8_t> file;
  if (!kit::readFile(slotPath(from), file)) return false;
  // Written whole over the target: the old copy stays until the new one is complete.
  if (!kit::writeFile(slotPath(to), file.data(), file.size())) {
    saves.lastProblem = slotFileName(to) + " cannot be written";
    return false;
  }
  refreshSlotList();
  return true;
}

bool moveSlot(int from, int to) {
  if (from < 1 || from > kMaxSlot || to < 1 || to > kMaxSlot || from == to) return false;
  const std::string a = slotPath(from), b = slotPath(to), tmp = process.paths.saveDir + "/save_swap.tmp";
  bool ok;
  // When the target is occupied, the two files are swapped through a temporary name; otherwise the
  // file simply moves.
  if (fileExists(b))
    ok = kit::renameFile(b, tmp) && kit::renameFile(a, b) && kit::renameFile(tmp, a);
  else
    ok = kit::renameFile(a, b);
  // The remembered latest save follows the file only when it was the one moved from `from`.
  if (ok && settings.latestSave == from) {
    settings.latestSave = to;
    writeGameInt("LATEST_SAVE", to);
  }
  refreshSlotList();
  return ok;
}

bool deleteSlot(int n) {
  if (n < 1 || n > kMaxSlot) return false;
  const bool ok = kit::removeFile(slotPath(n));
  // The remembered latest save is reset to 0 whenever it names slot n, whatever removeFile
  // returned.
  if (settings.latestSave == n) {
    settings.latestSave = 0;
    writeGameInt("LATEST_SAVE", 0);
  }
  refreshSlotList();
  return ok;
}

void anySaveExists() {
  // S24 ends as 1 when no numbered slot file exists and as 0 as soon as one is found.
  S(24) = 1;
  for (int n = 1; n <= kMaxSlot; ++n)
    if (fileExists(slotPath(n))) {
      S(24) = 0;
      return;
    }
}

void refreshSlotList() {
  // With no save folder, the lists keep what they held before.
  if (process.paths.saveDir.empty()) return;
  for (int n = 1; n <= kMaxSlot; ++n) {
    std::vector<uint8_t> head;
    // The whole file is read, and slotLabel takes the label from it. An unreadable file counts as
    // absent.
    const bool there = fileExists(slotPath(n)) && kit::readFile(slotPath(n), head);
    saves.slotExists[static_cast<size_t>(n)] = there;
    saves.slotLabels[static_cast<size_t>(n)] = there ? slotLabel(head.data(), head.size()) : std::string();
  }
}

void noticeNotSaved(const std::string& why) {
  // The reason goes to the report only when there is one; the player always sees the fixed notice.
  if (!why.empty()) reportError(kReportResource, why);
  showConfirmText(cp(u8"セーブできませんでした"), kConfirmNotice);
}

void noticeLoadRefused(const std::string&) {
  // The reason is not shown; the player sees only the fixed notice.
  showConfirmText(cp(u8"このセーブデータは読み込めません"), kConfirmNotice);
}

}  // namespace velt::system
