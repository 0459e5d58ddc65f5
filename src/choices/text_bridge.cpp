// Item texts and tree labels into pictures: the one place the choices reach the message font.
#include <string>

#include "choices/choices_local.h"
#include "core/settings.h"

namespace velt::choices {

int glyphAdvance() {
  const int cell = core::configShort(528);
  return (cell > 0 ? cell : 24) + 4;
}

// The message font writes into pictures once the text subsystem offers it; until then the
// buttons show their frames only.
void writeCentredText(const std::string&, int, int, int, uint32_t) {}
void writeLabel(const std::string&, int, int, int) {}

}  // namespace velt::choices
