#include "updates/restart_prompt.hpp"

#include <cstdint>

#include "platform/threads.hpp"
#include "updates/update_state.hpp"

namespace sorv {

void spawn_update_prompt(const AppHandle& app, std::string version, std::chrono::nanoseconds delay) {
  start_async_task(app, prompt_restart(app, std::move(version), delay));
}

tasks::Task prompt_restart(AppHandle app, std::string version, std::chrono::nanoseconds delay) {
  // A pause that could not run is no reason to drop the offer.
  (void)co_await app->runtime().blocking([delay] { prompt_delay(delay); });
  // Checked after the pause: a page that shows the update state offers the
  // restart itself.
  if (recently_polled(app->state<Updates>())) co_return;
  // The platform keeps the answer callback while the dialog is open, and the
  // application owns the platform, so the callback holds the application
  // weakly; the application lives for the whole run.
  std::weak_ptr<App> weak_app = app;
  app->platform().show_message_box(restart_prompt_box(version), [weak_app](bool affirmative) {
    if (auto app = weak_app.lock()) on_restart_answer(app, affirmative);
  });
}

void prompt_delay(std::chrono::nanoseconds delay) {
  if (delay <= std::chrono::nanoseconds::zero()) return;
  auto seconds = std::chrono::floor<std::chrono::seconds>(delay);
  auto rest = delay - seconds;
  sleep_thread(static_cast<std::uint64_t>(seconds.count()), static_cast<std::uint32_t>(rest.count()));
}

MessageBox restart_prompt_box(std::string_view version) {
  std::string text = "SORV Office ";
  text += version;
  text += " is installed. Restart now to use it? Agents at work keep running.";
  return MessageBox{
      .title = "Update ready",
      .text = std::move(text),
      .affirmative_label = "Restart now",
      .cancel_label = "Later",
  };
}

void on_restart_answer(const AppHandle& app, bool affirmative) {
  // "Later" or a dialog closed without a choice leaves the phase "ready", so
  // the page can still ask for the restart.
  if (!affirmative) return;
  app->platform().restart_application();
}

}  // namespace sorv
