#pragma once
// The update state the page polls: the phase, the wake sender, the time of
// the page's last poll, and whether updates run at all.
#include <chrono>
#include <optional>

#include "common/json_text.hpp"
#include "common/locked.hpp"
#include "updates/wake_channel.hpp"

namespace sorv {

struct Updates {
  Updates(Json first_phase, WakeSender wake_sender, bool updates_enabled)
      : phase(std::move(first_phase)), wake(std::move(wake_sender)), enabled(updates_enabled) {}

  Locked<Json> phase;
  Locked<WakeSender> wake;
  Locked<std::optional<std::chrono::steady_clock::time_point>> last_poll;
  const bool enabled;
};

}  // namespace sorv
