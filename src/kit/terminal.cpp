// Terminal checks on the standard streams.
#include "kit/terminal.h"

#include <unistd.h>

namespace velt::kit {

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace velt::kit
