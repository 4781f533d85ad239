#pragma once
// The update phase the page polls, and the three update commands.
#include <chrono>
#include <optional>

#include "common/json_text.hpp"
#include "platform/app.hpp"
#include "updates/updates_state.hpp"

namespace sorv {

// Replaces the phase whole; the page never sees half a phase.
void set_update_phase(Updates& updates, Json phase);

// Whether the page polled the update state less than 90 whole seconds ago.
bool recently_polled(Updates& updates);
bool recently_polled(Updates& updates, std::chrono::steady_clock::time_point now);

// Milliseconds since 1970 on the wall clock, 0 before 1970: the phases' `at`.
std::uint64_t phase_time_now();

// {"current", "enabled", "phase"}; records the poll.
Json update_state(const AppHandle& app, Updates& updates);
// Wakes the update loop; false when updates do not run in this program.
bool update_check(Updates& updates);
// Restarts into a ready update. Answers false in every other phase; none
// when the program restarts (the call then gets no answer).
std::optional<bool> update_restart(const AppHandle& app, Updates& updates);

}  // namespace sorv
