#pragma once
// The replay: once the office page has had time to load, it is marked ready
// and told what the poller has found so far.
#include <chrono>

#include "platform/app.hpp"
#include "platform/task_runtime.hpp"

namespace sorv {

// Long enough for the office page to have loaded after window "main" was
// sent to it.
inline constexpr std::chrono::nanoseconds default_replay_delay = std::chrono::milliseconds(1500);

// Marks the page ready and posts the stored position, then the stored
// problem. Holds the ready flag's lock throughout, so that a read reported
// meanwhile is posted after these.
void replay_location(const AppHandle& app);

// A detached task: waits on the blocking pool, then replays. Started once per
// run, when the office address has been loaded.
tasks::Task replay_location_later(const AppHandle& app, std::chrono::nanoseconds delay = default_replay_delay);

// The blocking job of the replay's wait.
void replay_delay(std::chrono::nanoseconds delay);

}  // namespace sorv
