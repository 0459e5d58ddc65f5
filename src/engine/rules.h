// Character and background rule files expanded into flat definition lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velt::script {
struct ScriptSlot;
}

namespace velt::engine {

// A definition is a line "#NAME" followed by its image lines ("IMAGE" or "IMAGE,X,Y") up to
// the next line beginning with "#". Built once at start-up; wiped by resetRules().
struct Rules {
  std::vector<std::string> charDefs;
  std::vector<std::string> bgDefs;
  std::vector<std::string> namePrefixes;               // in declaration order
  std::vector<std::vector<std::string>> prefixBodies;  // body names under each prefix
};
extern Rules rules;

// Bounds of one expanded list. Every body, face and part multiplies the definitions, so a
// few kilobytes of rules could ask for gigabytes; real games stay far below these (a large
// cast is some 100,000 lines).
constexpr int kMaxRuleLines = 500000;
constexpr size_t kMaxRuleBytes = size_t{32} << 20;
void resetRules();

// Expands the rule lines held in the strings of script slot 1 (string 0 is not a rule
// line): mode 0 character rules into charDefs, mode 1 background rules into bgDefs. Mode 0
// starts namePrefixes afresh; background prefixes are appended to the same list.
void expandRules(int mode);
void expandRules(int mode, const script::ScriptSlot& slot);

// Reads "_SPRSET" and "_BGSET" from the script archive and expands them; a game without
// rule files simply has no character or background rules.
void loadRuleFiles();

// Index of the definition line "#NAME" (given with its "#"), ignoring letter case; -1 if absent.
int findDefinition(const std::vector<std::string>& defs, std::string_view header);

}  // namespace velt::engine
