#pragma once
// The device's position from the desktop's location service (GeoClue 2 on
// the system bus).
#include <expected>
#include <string>

#include "platform/platform.hpp"

namespace sorv {

// One fresh read: asks the service for a client on behalf of the desktop
// entry desktop_id, waits for its first position and lets everything go
// again. Blocks for as long as the service takes. A refusal by the service or
// its agent is "denied"; every other failure (no bus, no service, no
// position) is "unavailable".
std::expected<GeoPosition, GeoFailure> read_geoclue_position(const std::string& desktop_id);

}  // namespace sorv
