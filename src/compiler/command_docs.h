// What each script command means to an author: its operands and a one-line meaning, in the
// order of the command table, for velt-tool commands and the language reference.
#pragma once

#include <string>

namespace velt::compiler {

struct CommandDoc {
  const char* keyword;   // as in the command table, a trailing blank included
  const char* operands;  // as an author writes them ("" when none)
  const char* meaning;   // one line
};

// The entry for a command-table keyword, or nullptr.
const CommandDoc* commandDoc(const char* keyword);

// Every command in matching order (the choice headers first): plain text, one command a
// line, or a Markdown table for the language reference.
std::string commandListing(bool markdown);

}  // namespace velt::compiler
