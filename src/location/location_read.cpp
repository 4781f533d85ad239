/*
 * Reduces each platform read to a usable position or one of two constant problem texts.
 */
#include "location/location_read.hpp"

#include <cmath>

namespace sorv {

bool is_valid_position(const GeoPosition& position) {
  return std::isfinite(position.latitude) && std::isfinite(position.longitude) &&
         std::fabs(position.latitude) <= 90.0 && std::fabs(position.longitude) <= 180.0;
}

LocationReading read_location(Platform& platform) {
  auto position = platform.read_device_position();
  if (!position) {
    // Denial keeps its own text because poll_location compares against it to pause 60 s instead of
    // 900.
    return std::unexpected(position.error() == GeoFailure::denied ? denied_problem : unavailable_problem);
  }
  // Tested before rounding, so 89.996 passes and is then posted as 90.0.
  if (!is_valid_position(*position)) return std::unexpected(unavailable_problem);
  return *position;
}

}  // namespace sorv
