// The engine-wide records and their reset.
#include "core/state.h"

namespace velt::core {

Process process;
Play play;
Input input;
std::vector<Request> requests;

void resetEngineState() {
  process = Process{};
  play = Play{};
  input = Input{};
  requests.clear();
}

void request(int kind, const std::string& text) { requests.push_back(Request{kind, text}); }

}  // namespace velt::core
