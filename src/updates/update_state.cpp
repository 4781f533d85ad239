/*
 * Keeps the phase that the update loop publishes and the page reads, and passes the page's
 * commands on to the loop and the platform. Phase, poll time and wake sender each have their own
 * lock, and no function here holds two of them at once.
 */
#include "updates/update_state.hpp"

#include "config/configuration.hpp"

namespace sorv {

namespace {
constexpr auto poll_memory = std::chrono::seconds(90);
}  // namespace

void set_update_phase(Updates& updates, Json phase) {
  // The old phase is freed after the lock is released.
  Json old;
  {
    auto stored = updates.phase.lock();
    old = std::exchange(*stored, std::move(phase));
  }
}

bool recently_polled(Updates& updates) { return recently_polled(updates, std::chrono::steady_clock::now()); }

bool recently_polled(Updates& updates, std::chrono::steady_clock::time_point now) {
  std::optional<std::chrono::steady_clock::time_point> last;
  {
    auto stored = updates.last_poll.lock();
    last = *stored;
  }
  if (!last) return false;
  // A poll recorded after now was taken would give a negative span; it counts as zero.
  auto elapsed = now > *last ? now - *last : std::chrono::steady_clock::duration::zero();
  // The cast drops fractions: 89.9 s becomes 89 and still counts, 90 s does not.
  return std::chrono::duration_cast<std::chrono::seconds>(elapsed) < poll_memory;
}

std::uint64_t phase_time_now() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

Json update_state(const AppHandle& app, Updates& updates) {
  {
    // This stamp is what makes prompt_restart hold back its dialog.
    auto stored = updates.last_poll.lock();
    *stored = std::chrono::steady_clock::now();
  }
  Json phase;
  {
    auto stored = updates.phase.lock();
    phase = *stored;
  }
  return Json{
      {"current", app_version_text(app->context().package)}, {"enabled", updates.enabled}, {"phase", std::move(phase)}};
}

bool update_check(Updates& updates) {
  if (!updates.enabled) return false;
  auto wake = updates.wake.lock();
  (void)wake->send();
  return true;
}

std::optional<bool> update_restart(const AppHandle& app, Updates& updates) {
  bool ready;
  {
    auto stored = updates.phase.lock();
    auto state = stored->find("state");
    // The type check must precede get_ref, which throws on a non-string.
    ready = state != stored->end() && state->is_string() && state->get_ref<const std::string&>() == "ready";
  }
  if (!ready) return false;
  app->platform().restart_application();
  return std::nullopt;
}

}  // namespace sorv
