// Expansion of the character and background rule files into definition lists.
#include "engine/rules.h"

#include <climits>

#include "core/data_text.h"
#include "core/report.h"
#include "kit/encoding.h"
#include "resources/resources.h"
#include "script/script_ops.h"
#include "script/slot.h"

namespace velt::engine {


// The expanded character and background definitions, with the prefix names and their body lists
// kept paired by index. resetRules replaces it with a default value.
Rules rules;

void resetRules() { rules = Rules{}; }

namespace {

// Field n of a line whose fields are separated by ',' or ':' (field 0 is the keyword).
std::string field(std::string_view line, int n) {
  // Skips n separators and returns "" when there are fewer. For "BODY:A,IMG,10,20", field 1 is "A"
  // and field 3 is "10". The last field runs to the end of the line.
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const size_t sep = line.find_first_of(",:", start);
    if (sep == std::string_view::npos) return {};
    start = sep + 1;
  }
  const size_t end = line.find_first_of(",:", start);
  return std::string(line.substr(start, end == std::string_view::npos ? end : end - start));
}

// One BODY, FACE, PARTS or PARTS2 line: its name, its image, and an offset read with dataNumber.
struct Piece {
  std::string name;
  std::string image;
  int x = 0, y = 0;
};

Piece piece(std::string_view line) {
  return Piece{field(line, 1), field(line, 2), core::dataNumber(field(line, 3)), core::dataNumber(field(line, 4))};
}

// Takes a rule file one line at a time. Outside braces, an unrecognised line is emitted as it
// stands. Inside {...} the pieces are collected, and the closing "}" expands them into
// definitions: a "#"+prefix+names header followed by image lines.
class Expander {
 public:
  explicit Expander(std::vector<std::string>& out) : out_(out) {}

  void line(const std::string& raw) {
    // Uppercasing the line first makes keyword matching case-insensitive and the output uppercase.
    const std::string upper = kit::upperCp932(raw);
    const size_t first = upper.find_first_not_of(" \t");
    if (first == std::string::npos) return;  // empty
    const std::string_view text = std::string_view(upper).substr(first);

    // A line containing "//" anywhere is dropped whole, not just from the "//" onward.
    if (text.find("//") != std::string_view::npos || text[0] == ';') return;
    // A new block clears the collected pieces; the prefix and path carry over from earlier lines.
    if (text[0] == '{') {
      inBlock_ = true;
      bodies_.clear();
      faces_.clear();
      parts_.clear();
      parts2_.clear();
      return;
    }
    if (text[0] == '}') {
      expand();
      inBlock_ = false;
      return;
    }
    // Keywords are found anywhere in the line. Each PREFIX line appends an empty body list, kept
    // paired by index with its name.
    if (text.find("PREFIX:") != std::string_view::npos) {
      prefix_ = field(text, 1);
      path_ = field(text, 2);
      havePrefix_ = true;
      rules.namePrefixes.push_back(prefix_);
      rules.prefixBodies.emplace_back();
      return;
    }
    if (text.find("BODY:") != std::string_view::npos) return bodies_.push_back(piece(text));
    if (text.find("FACE:") != std::string_view::npos) return faces_.push_back(piece(text));
    if (text.find("PARTS:") != std::string_view::npos) return parts_.push_back(piece(text));
    if (text.find("PARTS2:") != std::string_view::npos) return parts2_.push_back(piece(text));
    // Lines inside a block that match no keyword are dropped.
    if (!inBlock_) emit({upper});
  }

 private:
  // Path plus image, with ",x,y" appended only when an offset is non-zero. Path "P/", image "A"
  // and offset 5,0 give "P/A,5,0".
  std::string imageLine(const Piece& p) const {
    std::string s = path_ + p.image;
    if (p.x != 0 || p.y != 0) s += "," + std::to_string(p.x) + "," + std::to_string(p.y);
    return s;
  }

  // Emits one definition per combination of body × face × part × part2, skipping empty levels. Two
  // bodies and three faces with no parts give six definitions of three lines each. A body with
  // neither faces nor parts emits nothing.
  void expand() {
    // Bodies of a block before any PREFIX line of this file belong to no prefix.
    if (havePrefix_ && !rules.prefixBodies.empty())
      for (const Piece& b : bodies_) {
        // A "}" repeated without its "{" adds the bodies again: counted against the bound.
        if (++prefixEntries_ > size_t(kMaxRuleLines)) {
          // Once full_ is set, every later emit does nothing as well.
          full_ = true;
          return;
        }
        rules.prefixBodies.back().push_back(b.name);
      }

    for (const Piece& b : bodies_) {
      const std::string stem = "#" + prefix_ + b.name;
      const std::string body = imageLine(b);
      if (!faces_.empty()) {
        for (const Piece& f : faces_) {
          if (parts_.empty()) {
            emit({stem + f.name, body, imageLine(f)});
            continue;
          }
          for (const Piece& p : parts_) {
            if (parts2_.empty()) {
              std::vector<std::string> group = {stem + f.name + p.name, body, imageLine(f)};
              if (!p.image.empty()) group.push_back(imageLine(p));
              emit(group);
              continue;
            }
            for (const Piece& q : parts2_) {
              std::vector<std::string> group = {stem + f.name + p.name + q.name, body, imageLine(f)};
              if (!p.image.empty()) group.push_back(imageLine(p));
              if (!q.image.empty()) group.push_back(imageLine(q));
              emit(group);
            }
          }
        }
      } else {
        for (const Piece& p : parts_) emit({stem + p.name, body, imageLine(p)});
      }
    }
  }

  // A definition goes in whole or not at all: past the bound the list ends with the last
  // definition that fitted, and nothing more is added.
  void emit(const std::vector<std::string>& lines) {
    if (full_) return;
    size_t bytes = 0;
    for (const std::string& l : lines) bytes += l.size();
    // The bound is checked before anything is added, so no definition is ever cut in half.
    if (out_.size() + lines.size() > size_t(kMaxRuleLines) || bytes_ + bytes > kMaxRuleBytes) {
      full_ = true;
      return;
    }
    bytes_ += bytes;
    for (const std::string& l : lines) out_.push_back(l);
  }

 public:
  // expandRules stops feeding lines as soon as this is true.
  bool full() const { return full_; }

 private:

  std::vector<std::string>& out_;
  size_t bytes_ = 0;
  // Body names added to prefixBodies over the whole file, held to kMaxRuleLines.
  size_t prefixEntries_ = 0;
  bool full_ = false;
  bool inBlock_ = false;
  bool havePrefix_ = false;
  std::string prefix_, path_;
  std::vector<Piece> bodies_, faces_, parts_, parts2_;
};

}  // namespace

// Mode 0 fills charDefs and first clears the prefix lists; mode 1 fills bgDefs and keeps them.
// Lines are read from string 1 onward. The result replaces the chosen list, even when it is empty.
void expandRules(int mode, const script::ScriptSlot& slot) {
  if (mode == 0) {
    rules.namePrefixes.clear();
    rules.prefixBodies.clear();
  }
  std::vector<std::string> out;
  Expander expander(out);
  for (size_t i = 1; i < slot.strings.size() && !expander.full(); ++i) expander.line(slot.strings[i]);
  if (expander.full())
    reportError(kReportResource, std::string(mode == 0 ? "_SPRSET" : "_BGSET") + ": the rules expand to more than " +
                                     std::to_string(kMaxRuleLines) + " lines or " + std::to_string(kMaxRuleBytes >> 20) +
                                     " MiB; the definitions past that are left out");
  (mode == 0 ? rules.charDefs : rules.bgDefs) = std::move(out);
}

// Slot 1 is where loadRuleFiles opens the rule scripts.
void expandRules(int mode) { expandRules(mode, script::slots.slot[1]); }

// A case-insensitive exact match against every entry, image lines included, not only headers.
// Returns the first matching index, or -1 when there is none.
int findDefinition(const std::vector<std::string>& defs, std::string_view header) {
  const std::string wanted = kit::upperCp932(header);
  for (size_t i = 0; i < defs.size(); ++i)
    if (kit::upperCp932(defs[i]) == wanted) return static_cast<int>(i);
  return -1;
}

// Installs the lookup first. A rule script is expanded only when it is found and openScript
// returns 0. _SPRSET goes before _BGSET, so the background pass, which keeps the prefix lists,
// does not clear them.
void loadRuleFiles() {
  resources::settings.isRuleLine = [](const std::string& name) {
    return findDefinition(rules.charDefs, name) >= 0 || findDefinition(rules.bgDefs, name) >= 0;
  };
  if (resources::findScript("_SPRSET") && script::openScript("_SPRSET", 1) == 0) expandRules(0);
  if (resources::findScript("_BGSET") && script::openScript("_BGSET", 1) == 0) expandRules(1);
}

}  // namespace velt::engine
