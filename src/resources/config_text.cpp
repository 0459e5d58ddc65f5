// "_CONFIG.VLT" as readable "key = value" text and back, for authors and tests.
#include "resources/config_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/config_checks.h"
#include "kit/encoding.h"

namespace velt::resources {
namespace {

// Value types of config fields. kText stores bytes without a count of their own.
enum Type { kText, kU8, kS8, kS16, kU16, kU32 };

struct Field {
  std::string key;
  int offset;
  Type type;
  // For numbers, count is the number of values, each width(type) bytes wide. Example:
  // message_window holds 12 kS16 values, so it covers 24 bytes, 528..551, and the next field
  // starts at 552.
  int count;  // values (for texts: the field's size in bytes)
  std::string note;
};

int width(Type t) {
  switch (t) {
    case kU8:
    case kS8: return 1;
    case kS16:
    case kU16: return 2;
    case kU32: return 4;
    // kText falls to 1; text fields use count as their length in bytes instead.
    default: return 1;
  }
}

std::vector<Field> buildFields() {
  std::vector<Field> f = {
      {"fallback_key_name", 0, kText, 64, "registry key when reg_key_name is empty"},
      {"title", 64, kText, 64, "window title; registry section when reg_section is empty"},
      {"reg_key_name", 128, kText, 32, ""},
      {"reg_section", 160, kText, 32, ""},
      {"default_name1", 192, kText, 16, "player-settable names"},
      {"default_name2", 208, kText, 16, ""},
      {"default_name3", 224, kText, 16, ""},
      {"default_name4", 240, kText, 16, ""},
      {"music_loop_ms", 384, kU16, 32, "loop-back points of music tracks 1..32"},
      {"screen_width", 512, kS16, 1, "used with size_code 4 or more"},
      {"screen_height", 514, kS16, 1, ""},
      {"font_choice", 516, kU8, 1, "0 mincho, 1 gothic"},
      {"prefer_meiryo", 517, kU8, 1, ""},
      {"font_size", 518, kU8, 1, "base message font size"},
      {"size_code", 520, kU8, 1, "0 640x480, 1 800x600, 2 1024x768, 3 1280x720, 4 screen_width x screen_height"},
      {"indent_wrapped", 522, kU8, 1, ""},
      {"window_parts_mode", 523, kU8, 1, "characters per line and lines computed from the text area"},
      {"text_wait_mode", 524, kU8, 1, "automatic page wait"},
      {"name_centred", 525, kU8, 1, ""},
      {"name_bracket_mode", 526, kU8, 1, ""},
      {"window_sizing", 527, kU8, 1, "0 resizable, 1 fixed, 2 not below 1.0"},
      {"message_window", 528, kS16, 12,
       "cell width, line height, characters per line, lines, text x, text y, window x, window y, "
       "text width, text height, name box x, name box y"},
      {"sprite_placement", 552, kU8, 1, ""},
      {"sprite_scale", 553, kU8, 1, "percent"},
      {"sprite_base_line", 554, kU8, 1, "percent of the screen height"},
      {"face_anchor", 555, kU8, 2, "horizontal, vertical"},
      {"face_offset", 557, kS8, 2, "x, y"},
      {"face_indent", 559, kU8, 1, ""},
      {"window_parts_layout", 560, kS16, 12, "full-screen text: as message_window (window x, y unused)"},
      {"ruby", 584, kU8, 1, "ruby font size and raise; 0 means 10 and 7"},
      {"click_mark", 588, kU8, 4, "ping-pong, cells, frames per cell, name without box"},
      {"layout_values", 592, kS16, 8,
       "-, -, frame width, frame height (built from win_parts without sys_tw), name area width, "
       "name area height, name x, name y"},
      {"system_panel", 609, kU8, 1, ""},
      {"config_setting", 610, kU8, 1, ""},
      {"heart", 612, kU8, 1, ""},
      {"volume_set_mode", 613, kU8, 1, "0 five sliders, 1 up to ten"},
      {"click_mark_pos", 616, kS16, 2, "x, y in the window"},
      {"window_parts_b", 622, kU8, 1, "quick-button hover zoom in percent (0: none)"},
      {"window_parts_c", 623, kU8, 1, "quick buttons placed from the screen origin, not the window"},
      {"window_parts_pairs", 624, kS16, 32, "quick buttons 1..16: x, y each"},
      {"preset_mode", 704, kU8, 1, "sprite position presets: 0 computed, 1 percent, other pixels"},
      {"preset_x", 706, kS16, 15, ""},
      {"rect_72", 736, kS16, 4, "x, y, width, height"},
      {"rect_230", 744, kS16, 4, ""},
  };
  // Each rect is four 2-byte values, so rect_0..rect_31 fill 760..1015 and rect_71 follows at
  // 1016.
  for (int i = 0; i < 32; ++i) f.push_back({"rect_" + std::to_string(i), 760 + 8 * i, kS16, 4, ""});
  f.push_back({"rect_71", 1016, kS16, 4, ""});
  for (int i = 0; i < 16; ++i) {
    // The stride is 12: a 4-byte text, then an 8-byte rect. Example: for i = 1, voice_prefix_2
    // takes 1036..1039 and rect_33 takes 1040..1047.
    f.push_back({"voice_prefix_" + std::to_string(i + 1), 1024 + 12 * i, kText, 4, i ? "" : "with its button rect"});
    f.push_back({"rect_" + std::to_string(32 + i), 1028 + 12 * i, kS16, 4, ""});
  }
  for (int g = 0; g < 4; ++g) {
    // The stride is 34: a 2-byte flag, then four 8-byte rects. Example: for g = 1, the flag is at
    // 1250 and rect_52 starts at 1252.
    f.push_back({"button_group_" + std::to_string(g + 1), 1216 + 34 * g, kU16, 1, g ? "" : "flag of the group"});
    for (int k = 0; k < 4; ++k)
      f.push_back({"rect_" + std::to_string(48 + 4 * g + k), 1218 + 34 * g + 8 * k, kS16, 4, ""});
  }
  for (int i = 0; i < 7; ++i) f.push_back({"rect_" + std::to_string(82 + i), 1352 + 8 * i, kS16, 4, ""});
  for (int i = 0; i < 7; ++i) f.push_back({"rect_" + std::to_string(64 + i), 1408 + 8 * i, kS16, 4, ""});
  std::vector<Field> rest = {
      {"fifth_slider_system", 1464, kU8, 1, ""},
      {"save_layout_a", 1472, kS16, 14, ""},
      {"save_setting", 1500, kU8, 1, ""},
      {"thumbnail_size", 1504, kS16, 2, "width, height"},
      {"save_layout_b", 1508, kS16, 2, ""},
      {"save_layout_c", 1512, kS16, 8, ""},
      {"save_slots", 1528, kU8, 2, "per row (0: 2), rows (0: 5)"},
      {"save_pages", 1530, kU8, 6, ""},
      {"volume_defaults", 1544, kU8, 6, "a config slider, then master, music, voice, effect, fifth"},
      {"confirm_layout", 1552, kS16, 7, ""},
      {"user_defaults", 1568, kU8, 16, "D0..D15 (D0 is the screen mode)"},
      {"extra_values", 1584, kU8, 16, "0 reads as 256"},
  };
  f.insert(f.end(), rest.begin(), rest.end());
  for (int i = 0; i < 9; ++i) f.push_back({"rect_" + std::to_string(73 + i), 1600 + 8 * i, kS16, 4, ""});
  std::vector<Field> tail = {
      {"config_layout", 1672, kS16, 6, ""},
      {"save_layout_d", 1696, kS16, 24, ""},
      {"save_layout_e", 1744, kS16, 6, ""},
      {"save_settings_b", 1758, kU8, 2, ""},
      {"save_layout_f", 1760, kS16, 2, ""},
      {"rect_228", 1776, kS16, 4, ""},
      {"rect_229", 1784, kS16, 4, ""},
      {"backlog_layout", 1792, kS16, 14, ""},
      {"backlog_setting", 1820, kU8, 1, ""},
      {"text_colours", 1824, kU32, 8, "0xRRGGBB each"},
      {"key_disable", 1856, kU8, 6, "W, S/L, A, R, Up/Down, PgUp/PgDn"},
      {"choice_centre_y", 1872, kS16, 1, ""},
      {"choice_x", 1874, kS16, 1, ""},
      {"choice_gap", 1876, kU8, 1, "0 means 20"},
  };
  f.insert(f.end(), tail.begin(), tail.end());
  for (int i = 0; i < 4; ++i) f.push_back({"rect_" + std::to_string(231 + i), 1888 + 8 * i, kS16, 4, ""});
  f.push_back({"voice_filter_defaults", 2016, kU8, 32, ""});
  return f;
}

const std::vector<Field>& fields() {
  // Built once, on the first call, and shared by both directions of the conversion.
  static const std::vector<Field> f = buildFields();
  return f;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool parseNumber(const std::string& text, long long& out) {
  std::string t = trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(t.c_str(), &end, 0);
  // Base 0 accepts "0x1F" as hex and a leading 0 as octal, so "010" reads as 8. Any trailing
  // character other than the end of the string makes the value invalid.
  return *end == 0;
}

void putValue(uint8_t* b, int offset, Type t, long long v) {
  // Writes the low bytes first and keeps only width(t) of them. Example: -1 as kS16 is stored as
  // FF FF.
  for (int i = 0; i < width(t); ++i) b[offset + i] = static_cast<uint8_t>((static_cast<unsigned long long>(v) >> (8 * i)) & 0xFF);
}

long long getValue(const uint8_t* b, int offset, Type t) {
  unsigned long long u = 0;
  for (int i = 0; i < width(t); ++i) u |= static_cast<unsigned long long>(b[offset + i]) << (8 * i);
  switch (t) {
    // Signed types are sign-extended. Example: bytes FF FF read as kS16 give -1; as kU16 they give
    // 65535.
    case kS8: return static_cast<int8_t>(u);
    case kS16: return static_cast<int16_t>(u);
    default: return static_cast<long long>(u);
  }
}

bool inRange(Type t, long long v) {
  switch (t) {
    case kU8: return v >= 0 && v <= 255;
    case kS8: return v >= -128 && v <= 127;
    case kS16: return v >= -32768 && v <= 32767;
    case kU16: return v >= 0 && v <= 65535;
    case kU32: return v >= 0 && v <= 0xFFFFFFFFLL;
    // kText has no numeric range; text fields never reach this check.
    default: return false;
  }
}

// A game that does not place its message window gets one across the bottom of its screen,
// three lines high, rather than a window of no size that sets one character per line.
void putDefaultMessageWindow(uint8_t* b) {
  int w = 0, h = 0;
  std::string why;
  if (!core::screenSizeFromConfig(b, w, h, why) || w < 320 || h < 240) return;  // reported apart
  // Example: a 640x480 screen gives a cell of 24 and a line of 30. textW is 560, textH is 3*30+16
  // = 106, there are (560-16)/24 = 22 characters per line, and the window y is 480-106-30 = 344.
  const int cell = h / 20, line = cell + cell / 4;
  const int textW = w - 80, textH = 3 * line + 16;
  const int values[12] = {cell, line, (textW - 16) / cell, 3, 28, 10, 20, h - textH - 30, textW, textH, 20, -36};
  for (int i = 0; i < 12; ++i) putValue(b, 528 + 2 * i, kS16, values[i]);
}

}  // namespace

bool configFromText(const std::string& text, std::array<uint8_t, core::kConfigSize>& out,
                    std::vector<ConfigError>& errors) {
  // Fields that no line sets stay zero, as do unused values of a field given fewer values than its
  // count.
  out.fill(0);
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  int sizeLine = 0;  // the last line that set the screen size, for the range check's report
  bool windowGiven = false;
  while (std::getline(in, line)) {
    ++lineNo;
    std::string l = trim(line);
    if (l.empty() || l[0] == '#') continue;
    size_t eq = l.find('=');
    // This is recorded before the line is parsed, so the size report below can point at a size
    // line even if that line failed.
    if (l.starts_with("screen_width") || l.starts_with("screen_height") || l.starts_with("size_code"))
      sizeLine = lineNo;
    auto fail = [&](const std::string& why) { errors.push_back({lineNo, why}); };
    if (eq == std::string::npos) {
      fail("expected \"key = value\"");
      continue;
    }
    std::string key = trim(l.substr(0, eq)), value = trim(l.substr(eq + 1));
    const Field* f = nullptr;
    for (const auto& x : fields())
      if (x.key == key) f = &x;
    if (!f) {
      fail("unknown key \"" + key + "\"");
      continue;
    }
    // Giving message_window at all, even with bad values, turns off the default window below.
    windowGiven = windowGiven || f->offset == 528;
    if (f->type == kText) {
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      std::string sj;
      if (!kit::utf8ToCp932(value, sj)) {
        fail(key + ": the text cannot be written in Shift-JIS");
        continue;
      }
      // One byte must stay free for the terminating NUL that the zero-filled output supplies.
      // Example: title's 64-byte field takes at most 63 bytes.
      if (static_cast<int>(sj.size()) >= f->count) {
        fail(key + ": the text takes " + std::to_string(sj.size()) + " bytes; the field holds " +
             std::to_string(f->count - 1));
        continue;
      }
      std::memcpy(out.data() + f->offset, sj.data(), sj.size());
      continue;
    }
    std::vector<std::string> parts;
    std::stringstream ss(value);
    std::string part;
    while (std::getline(ss, part, ',')) parts.push_back(part);
    if (static_cast<int>(parts.size()) > f->count) {
      fail(key + ": at most " + std::to_string(f->count) + " values");
      continue;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      long long v;
      if (!parseNumber(parts[i], v)) {
        fail(key + ": \"" + trim(parts[i]) + "\" is not a number");
        // The line stops at its first bad value. The error recorded makes the function return
        // false.
        break;
      }
      if (!inRange(f->type, v)) {
        fail(key + ": " + trim(parts[i]) + " is out of range");
        break;
      }
      putValue(out.data(), f->offset + static_cast<int>(i) * width(f->type), f->type, v);
    }
  }
  int w = 0, h = 0;
  std::string why;
  const char* sizes = "0 640x480, 1 800x600, 2 1024x768, 3 1280x720, 4 screen_width x screen_height";
  // The screen size is checked once, after all lines are read, since size_code and the explicit
  // width and height can come in any order.
  if (out[520] > 4)
    errors.push_back({sizeLine, "size_code = " + std::to_string(out[520]) + " is out of range (0..4)", sizes});
  else if (!core::screenSizeFromConfig(out.data(), w, h, why))
    errors.push_back({sizeLine, why, "set screen_width and screen_height, or pick a size with size_code 0..3"});
  else if (!windowGiven) putDefaultMessageWindow(out.data());
  // True only when no line and no size check added an error.
  return errors.empty();
}

std::string configToText(const uint8_t* data, size_t size) {
  std::array<uint8_t, core::kConfigSize> b{};
  // Input shorter than kConfigSize is padded with zeros, and longer input is cut off, so every
  // field offset stays inside b.
  if (size) std::memcpy(b.data(), data, size < core::kConfigSize ? size : core::kConfigSize);
  std::string out = "# _CONFIG.VLT as text: velt-tool config FILE -o _CONFIG.VLT makes it again\n";
  for (const auto& f : fields()) {
    if (!f.note.empty()) out += "# " + f.note + "\n";
    out += f.key + " = ";
    if (f.type == kText) {
      std::string s;
      // A text ends at its first NUL or at the end of its field, whichever comes first.
      for (int i = 0; i < f.count && b[static_cast<size_t>(f.offset + i)]; ++i)
        s.push_back(static_cast<char>(b[static_cast<size_t>(f.offset + i)]));
      out += kit::toUtf8(s);
    } else {
      for (int i = 0; i < f.count; ++i) {
        long long v = getValue(b.data(), f.offset + i * width(f.type), f.type);
        char buf[24];
        // Colours are printed as hex with at least six digits. Example: 0xFF becomes "0x0000FF".
        // parseNumber reads that back.
        std::snprintf(buf, sizeof buf, f.type == kU32 ? "0x%06llX" : "%lld", v);
        out += (i ? ", " : "") + std::string(buf);
      }
    }
    out += "\n";
  }
  return out;
}

}  // namespace velt::resources
