// Item texts and tree labels into pictures: the one place the choices reach the message font.
#include <string>

#include "choices/choices_local.h"
#include "core/settings.h"
#include "text/text.h"

namespace velt::choices {

int glyphAdvance() {
  const int cell = core::configShort(528);
  return (cell > 0 ? cell : 24) + 4;
}

void writeCentredText(const std::string& text, int y, int advance, int picture, uint32_t colour) {
  text::centredTextIntoPicture(text, y, advance, picture, colour);
}

void writeLabel(const std::string& text, int x, int y, int picture) {
  text::textIntoPicture(text, x, y, picture, glyphAdvance(), 0xFFFFFF);
}

}  // namespace velt::choices
