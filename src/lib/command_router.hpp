#pragma once
#include "platform/bridge.hpp"

namespace sorv {

// The handler of the page's commands: recognises the program's commands,
// takes their arguments out of the call and answers with the body's result.
// Returns false for a name it does not know; the bridge then rejects the call.
bool command_router(CommandCall call);

}  // namespace sorv
