#pragma once
// The poller's results, shared by the poller thread and the replay for the
// whole process. Each value has a lock of its own; whoever takes more than
// one takes them in this order: page_ready, last_location, last_problem.
//
// A thread that fails while holding one of these locks leaves the value as it
// was, and later holders go on with it: std::mutex knows no poisoning, so
// nothing here treats such a failure as fatal.
#include <optional>

#include "common/locked.hpp"
#include "location/device_location.hpp"

namespace sorv::location_state {

// Set by the replay, never cleared: from then on every read is posted.
Locked<bool>& page_ready();
// The latest good read; replaced at each one, never cleared.
Locked<std::optional<DeviceLocation>>& last_location();
// The problem of the latest read when it failed; cleared by a good read.
Locked<std::optional<LocationProblem>>& last_problem();

}  // namespace sorv::location_state
