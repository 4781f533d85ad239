#include "platform/app.hpp"

namespace sorv {

App::App(std::unique_ptr<Platform> platform, std::unique_ptr<tasks::Runtime> runtime)
    : platform_(std::move(platform)), runtime_(std::move(runtime)) {}

}  // namespace sorv
