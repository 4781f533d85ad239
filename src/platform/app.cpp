#include "platform/app.hpp"

namespace sorv {

App::App(std::unique_ptr<Platform> platform, std::unique_ptr<tasks::Runtime> runtime)
    : platform_(std::move(platform)), runtime_(std::move(runtime)) {}

// The states go first: tasks that still wait hold only the handle, and the
// runtime that runs them is the last thing to go.
App::~App() {
  states_.clear();
  tasks::Runtime::destroy(std::move(runtime_));
}

}  // namespace sorv
