#pragma once
#include <memory>

#include "platform/app.hpp"

namespace sorv {

// Brings the program up on the given platform and runs it until it exits;
// the process ends there.
[[noreturn]] void run(std::unique_ptr<Platform> platform);

// Every run event: at the exit event the engine is stopped.
void on_run_event(const AppHandle& app, RunEvent event);

}  // namespace sorv
