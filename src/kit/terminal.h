// Whether the program talks to a person: a terminal on its standard streams.
#pragma once

namespace velt::kit {

// Is standard error a terminal (so a progress line may redraw itself)?
bool stderrIsTerminal();

}  // namespace velt::kit
