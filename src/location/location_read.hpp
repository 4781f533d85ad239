#pragma once
#include "location/device_location.hpp"
#include "platform/platform.hpp"

namespace sorv {

// One fresh read of the device's position from the platform; blocks for as
// long as the location service takes. A position outside the globe, or not a
// number at all, counts as "unavailable".
LocationReading read_location(Platform& platform);

// Finite, latitude within ±90 and longitude within ±180, the bounds included.
bool is_valid_position(const GeoPosition& position);

}  // namespace sorv
