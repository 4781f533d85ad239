#pragma once
#include <optional>

#include "config/rgba_image.hpp"

namespace sorv::gtk {

// The program's icon at the toolkit's large-icon size, as RGBA; none when any
// step fails.
std::optional<RgbaImage> load_default_window_icon();

// The icon as the toolkit takes it for every window of the program.
void set_default_window_icon(const RgbaImage& icon);

}  // namespace sorv::gtk
