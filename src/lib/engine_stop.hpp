#pragma once
#include "platform/child_process.hpp"

namespace sorv {

// Closes the engine's input, gives it about 3 s to end by itself, and then
// ends its process (not its children) by force.
void stop_engine(ChildProcess child);

}  // namespace sorv
