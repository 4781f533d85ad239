#pragma once
#include "platform/app.hpp"

namespace sorv {

// Starts the engine beside the program and the task that follows it; returns
// without waiting for the office to come up.
Status start_engine(const AppHandle& app);

}  // namespace sorv
