// The engine-wide records and their reset.
#include "engine/state.h"

namespace velt::engine {

Process process;
Play play;
Input input;

void resetEngineState() {
  process = Process{};
  play = Play{};
  input = Input{};
}

}  // namespace velt::engine
