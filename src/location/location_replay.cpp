#include "location/location_replay.hpp"

#include <cstdint>
#include <memory>

#include "location/location_post.hpp"
#include "location/location_state.hpp"
#include "platform/threads.hpp"

namespace sorv {

void replay_location(const AppHandle& app) {
  // Locks in their order; posting takes none of them, so posting under them
  // cannot block on them.
  auto ready = location_state::page_ready().lock();
  *ready = true;
  {
    auto location = location_state::last_location().lock();
    if (*location) post_device(app, **location);
  }
  auto problem = location_state::last_problem().lock();
  if (*problem) post_location(app, problem_post(**problem));
}

void replay_delay(std::chrono::nanoseconds delay) {
  if (delay <= std::chrono::nanoseconds::zero()) return;
  auto seconds = std::chrono::floor<std::chrono::seconds>(delay);
  auto rest = delay - seconds;
  sleep_thread(static_cast<std::uint64_t>(seconds.count()), static_cast<std::uint32_t>(rest.count()));
}

namespace {

// The wait holds the application only weakly: an application that ends
// meanwhile drops the replay, rather than having its last reference let go
// on a worker of the very runtime that it would then tear down.
tasks::Task replay_after_delay(tasks::Runtime& runtime, std::weak_ptr<App> weak_app,
                               std::chrono::nanoseconds delay) {
  // However the wait ended, the replay follows.
  (void)co_await runtime.blocking([delay] { replay_delay(delay); });
  if (AppHandle app = weak_app.lock()) replay_location(app);
}

}  // namespace

tasks::Task replay_location_later(const AppHandle& app, std::chrono::nanoseconds delay) {
  return replay_after_delay(app->runtime(), app, delay);
}

}  // namespace sorv
