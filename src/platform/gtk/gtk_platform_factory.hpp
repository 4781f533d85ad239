#pragma once
#include <memory>

#include "platform/platform.hpp"

namespace sorv {

// The GTK 3 and WebKitGTK platform. argc and argv are the process's own,
// handed over to the running instance when another one starts.
std::unique_ptr<Platform> make_gtk_platform(int argc, char** argv);

}  // namespace sorv
