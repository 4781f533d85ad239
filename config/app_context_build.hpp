#pragma once
#include "config/app_context.hpp"

namespace sorv {

// Puts the application context together; runs once, on the context thread.
AppContext build_app_context(AssetTable assets);

}  // namespace sorv
