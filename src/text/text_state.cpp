// The text subsystem's life: the reset of every record it holds.
#include "kit/kit.h"
#include "text/text_local.h"

namespace velt::text {

void resetText() {
  releasePage();
  releaseWindow();
  releaseFontCache();
  fontCache = FontCache{};
  message = Message{};
  backlog = Backlog{};
  systemFont = SystemFont{};
  quickHooks = QuickHooks{};
}

}  // namespace velt::text
