// Listing of compiled script images and expression code, one record a line.
#include <cstdio>
#include <string>

#include "kit/encoding.h"
#include "script/commands.h"
#include "compiler/compiler.h"
#include "script/expression.h"
#include "script/slot.h"

namespace velt::compiler {

using namespace velt::script;
namespace {

// Four upper-case hex digits of the low 16 bits, so -1 prints as "FFFF".
std::string hex4(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

// Scans the half-open bank ranges below for the code and gives the letter plus the offset inside
// that bank: 10005 gives "B5". Codes outside every range give "", which callers read as not a bank
// variable.
std::string variableName(int code) {
  static const struct {
    char letter;
    int base, end;
  } kBanks[] = {{'V', 0, 10000},     {'B', 10000, 40000}, {'F', 40000, 50000},
                {'E', 50000, 51000}, {'D', 51000, 52000}, {'R', 52000, 53000},
                {'S', 53000, 54000}, {'L', 54000, 55000}, {'G', 55000, 55100}};
  for (const auto& b : kBanks)
    if (code >= b.base && code < b.end) return b.letter + std::to_string(code - b.base);
  return "";
}

// An operand variable code: banks by name, 55100.. as the constant they stand for.
std::string operandName(int code) {
  if (code == 0xFFFF) return "none";
  std::string name = variableName(code);
  if (!name.empty()) return name;
  // Codes 55100 to 65099 stand for a constant offset by 55100, so 55112 prints as 12. Other codes
  // keep their raw number behind "?".
  if (code >= 55100 && code <= 65099) return std::to_string(code - 55100);
  return "?" + std::to_string(code);
}

// A little-endian cursor over one record's payload. A read that would pass `size` returns 0,
// leaves `pos` unchanged and clears `ok`. That stops the operand loops and marks the record as cut
// off.
struct Reader {
  const uint8_t* p;
  size_t size;
  size_t pos;
  bool ok = true;
  int u8() {
    if (pos + 1 > size) return ok = false, 0;
    return p[pos++];
  }
  int u16() {
    if (pos + 2 > size) return ok = false, 0;
    int v = p[pos] | p[pos + 1] << 8;
    pos += 2;
    return v;
  }
  // Reinterprets the 16 bits as signed, so bytes 00 80 give -32768.
  int s16() { return static_cast<int16_t>(static_cast<uint16_t>(u16())); }
  int32_t s32() {
    if (pos + 4 > size) return ok = false, 0;
    uint32_t v = static_cast<uint32_t>(p[pos]) | static_cast<uint32_t>(p[pos + 1]) << 8 |
                 static_cast<uint32_t>(p[pos + 2]) << 16 | static_cast<uint32_t>(p[pos + 3]) << 24;
    pos += 4;
    return static_cast<int32_t>(v);
  }
};

// Index 0xFFFF, or a negative one, shows as an empty literal. An index past the slot's table shows
// as "s7?" instead of being read.
std::string stringOperand(const ScriptSlot& slot, int index) {
  if (index < 0 || index == 0xFFFF) return "\"\"";
  if (index >= static_cast<int>(slot.strings.size())) return "s" + std::to_string(index) + "?";
  return "\"" + kit::toUtf8(slot.strings[static_cast<size_t>(index)]) + "\"";
}

void operand(char kind, Reader& r, const ScriptSlot& slot, std::string& out) {
  switch (kind) {
    case 'b': case 'k': out += std::to_string(r.u8()); break;
    case 'w': out += std::to_string(r.s16()); break;
    case 'u': out += "-> " + hex4(r.u16()); break;
    case 'd': out += std::to_string(r.s32()); break;
    case 's': out += stringOperand(slot, r.u16()); break;
    case 'v': out += operandName(r.u16()); break;
    // The expression reader works on its own copy of the position within the same payload bounds.
    // The Reader then moves to where that copy stopped, just after the end mark.
    case 'c': {
      size_t pos = r.pos;
      out += "[" + disassembleExpression(r.p, r.size, pos) + "]";
      r.pos = pos;
      break;
    }
    default: break;
  }
}

// Operands of one record's payload (after the opcode) by its layout.
std::string operands(const char* layout, Reader& r, const ScriptSlot& slot) {
  std::string out;
  auto sep = [&out] {
    if (!out.empty()) out += ", ";
  };
  for (const char* l = layout; *l && r.ok; ++l) {
    sep();
    switch (*l) {
      // '*' takes the next layout letter as the element kind, preceded by a count byte. Layout
      // "*v" over bytes 02 05 00 07 00 gives "2: V5 V7".
      case '*': {
        char kind = *++l;
        int n = r.u8();
        out += std::to_string(n) + ":";
        for (int k = 0; k < n && r.ok; ++k) {
          out += " ";
          operand(kind, r, slot, out);
        }
        break;
      }
      // A first byte of 255 or 254 stands alone as ON or OFF. Any other value is followed by a
      // variable code, so 03 0A 00 gives "3, V10".
      case 'W': {
        int n = r.u8();
        if (n == 255) {
          out += "ON";
        } else if (n == 254) {
          out += "OFF";
        } else {
          out += std::to_string(n) + ", " + operandName(r.u16());
        }
        break;
      }
      // Mode 3 carries no value list. Other modes carry a count and signed words, where 32767
      // prints as "-".
      case 'P': {
        int mode = r.u8();
        out += "mode " + std::to_string(mode);
        if (mode == 3) break;
        int n = r.u8();
        out += ", " + std::to_string(n) + ":";
        for (int k = 0; k < n && r.ok; ++k) {
          int v = r.s16();
          out += v == 32767 ? " -" : " " + std::to_string(v);
        }
        break;
      }
      case 'H': {
        int n = r.u8();
        out += std::to_string(n) + " items:";
        for (int k = 0; k < n && r.ok; ++k) out += " -> " + hex4(r.u16());
        out += ", end -> " + hex4(r.u16());
        break;
      }
      default:
        operand(*l, r, slot, out);
        break;
    }
  }
  return out;
}

}  // namespace

std::string disassembleExpression(const uint8_t* code, size_t size, size_t& pos) {
  std::string out;
  auto add = [&out](const std::string& s) {
    if (!out.empty()) out += ' ';
    out += s;
  };
  static const char* const kOps[] = {"+", "-", "*", "/", "&", "|", "%", "=", "<>",
                                     ">", ">=", "<", "<=", "&&", "||", "[", "]"};
  while (pos < size) {
    int b = code[pos++];
    if (b == kExprEnd) return out;
    // Bytes up to 234 are the high byte of a big-endian variable code, unlike the little-endian
    // record operands. For example, 27 10 is 10000, shown as "B0".
    if (b <= 234) {
      if (pos >= size) break;
      int v = b << 8 | code[pos++];
      std::string name = variableName(v);
      // Codes 55101 to 57000 lie outside every bank and are shown as Q plus their offset from
      // 55100.
      if (name.empty() && v > 55100 && v <= 57000) name = "Q" + std::to_string(v - 55100);
      add(name.empty() ? "?" + std::to_string(v) : name);
    } else if (b == 235) {
      if (pos + 1 > size) break;
      add(std::to_string(code[pos++]));
    } else if (b == 236) {
      if (pos + 2 > size) break;
      add(std::to_string(static_cast<int16_t>(code[pos] | code[pos + 1] << 8)));
      pos += 2;
    } else if (b == 237) {
      if (pos + 4 > size) break;
      uint32_t v = static_cast<uint32_t>(code[pos]) | static_cast<uint32_t>(code[pos + 1]) << 8 |
                   static_cast<uint32_t>(code[pos + 2]) << 16 |
                   static_cast<uint32_t>(code[pos + 3]) << 24;
      add(std::to_string(static_cast<int32_t>(v)));
      pos += 4;
    } else {
      // The remaining codes index the operator table from 238, so 238 is "+" and 245 is "=".
      add(kOps[b - 238]);
    }
  }
  // Reached only when the buffer ran out before an end mark.
  add("<no end>");
  return out;
}

std::string disassembleImage(const ScriptSlot& slot) {
  std::string out;
  // Using the smaller of the stated size and the bytes actually held keeps every read below inside
  // `slot.code`.
  const int size = std::min(slot.codeSize, static_cast<int>(slot.code.size()));
  out += "; code " + std::to_string(slot.codeSize) + " bytes, " +
         std::to_string(slot.strings.size()) + " strings, " + std::to_string(slot.labelCount) +
         " labels, " + std::to_string(slot.sourceLines) + " source lines\n";
  auto labelsAt = [&](int pos) {
    for (int i = 0; i < slot.labelCount && i < static_cast<int>(slot.labelNames.size()); ++i)
      if (slot.labelOffsets[static_cast<size_t>(i)] == pos)
        out += kit::toUtf8(slot.labelNames[static_cast<size_t>(i)]) + ":\n";
  };
  int pos = 0;
  while (pos < size) {
    labelsAt(pos);
    // A lone zero byte left as the last byte of the code is the end mark, not a record.
    if (pos == size - 1 && slot.code[static_cast<size_t>(pos)] == 0) {
      out += hex4(pos) + "  end\n";
      break;
    }
    if (pos + 3 > size) {
      out += hex4(pos) + "  <record header cut off by the end of the code>\n";
      break;
    }
    const uint8_t* rec = slot.code.data() + pos;
    int line = rec[0] | rec[1] << 8;
    int length = rec[2];
    if (pos + 3 + length > size) {
      out += hex4(pos) + "  line " + std::to_string(line) + "  <record of " +
             std::to_string(length) + " bytes runs past the end of the code>\n";
      break;
    }
    std::string text = hex4(pos) + "  line " + std::to_string(line) + "  ";
    if (length == 0) {
      text += "<empty record>";
    } else {
      int opcode = rec[3];
      const RecordInfo* info = recordInfo(opcode);
      // A layout starting with 'k' makes the first operand byte a sub-code. The description is
      // looked up again with it to get the right name and layout.
      if (info && info->layout[0] == 'k' && length >= 2) info = recordInfo(opcode, rec[4]);
      char head[32];
      std::snprintf(head, sizeof head, "%3d %s", opcode, info ? info->name : "?");
      text += head;
      if (info) {
        Reader r{rec + 4, static_cast<size_t>(length - 1), 0};
        std::string ops = operands(info->layout, r, slot);
        if (!ops.empty()) text += "  " + ops;
        if (opcode == kOpLabel && length == 2 && rec[4] < slot.labelNames.size())
          text += " (" + kit::toUtf8(slot.labelNames[rec[4]]) + ")";
        // Flags either a payload too short for its layout or bytes the layout left unread, e.g.
        // "<2 extra bytes>".
        if (!r.ok) text += "  <operands cut off>";
        else if (r.pos != r.size) text += "  <" + std::to_string(r.size - r.pos) + " extra bytes>";
      }
    }
    out += text + "\n";
    // Stepping by header plus length also passes empty and unknown records, so the listing goes on
    // after them.
    pos += 3 + length;
  }
  if (!slot.strings.empty()) {
    out += "; strings\n";
    for (size_t i = 0; i < slot.strings.size(); ++i)
      out += ";   s" + std::to_string(i) + " \"" + kit::toUtf8(slot.strings[i]) + "\"\n";
  }
  return out;
}

}  // namespace velt::compiler
