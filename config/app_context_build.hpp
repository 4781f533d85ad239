#pragma once
#include <functional>
#include <optional>

#include "config/app_context.hpp"
#include "config/rgba_image.hpp"

namespace sorv {

// Reads the program's icon at the system's large-icon size; none when any step
// fails. The platform provides it.
using DefaultWindowIconLoader = std::function<std::optional<RgbaImage>()>;

// Puts the application context together; runs once, on the context thread.
// Without a loader, or when it gives no usable image, the context has no
// default window icon and the program starts as usual.
AppContext build_app_context(AssetTable assets, const DefaultWindowIconLoader& load_default_window_icon = {});

}  // namespace sorv
