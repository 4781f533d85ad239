/*
 * Creates window "main" and then starts what runs beside it: the location poller, the update loop
 * when there is an endpoint, and the engine. Only a window that cannot be created fails the setup;
 * an engine that does not start is reported inside that window. The remaining functions react to
 * later window events and to a second start.
 */
#include "lib/main_window.hpp"

#include "lib/engine_start.hpp"
#include "lib/engine_state.hpp"
#include "lib/failure_page.hpp"
#include "lib/navigation_filter.hpp"
#include "lib/notices.hpp"
#include "location/location_poll.hpp"
#include "platform/threads.hpp"
#include "updates/update_loop.hpp"

namespace sorv {

namespace {

Url splash_page() {
  auto url = parse_url(std::string(app_local_origin) + "/index.html");
  if (!url) fatal("the splash page's address does not parse: " + url.error());
  return *url;
}

}  // namespace

Status setup_app(const AppHandle& app, WakeReceiver wake_receiver, std::optional<Url> update_endpoint) {
  // The filter below captures this pointer, not the address behind it, so an office address stored
  // later applies from the next navigation on.
  auto office_url = app->state<OfficeUrl>().address;
  // Captured as a plain pointer, so the platform must outlive the filter.
  Platform* platform = &app->platform();
  WindowOptions window{
      .title = std::string(main_window_title),
      .inner_size = main_window_size,
      .min_inner_size = main_window_min_size,
      .webview =
          {
              .label = "main",
              .first_url = splash_page(),
              .navigation_filter = [office_url, platform](const Url& address) {
                return filter_navigation(address, *office_url, *platform);
              },
          },
  };
  // Returning here leaves nothing running, since all background work starts further down.
  if (auto created = platform->create_window("main", std::move(window)); !created) return created;

  start_location_thread(app);

  if (update_endpoint) {
    spawn_update_loop(app, *update_endpoint, std::move(wake_receiver), update_loop_times());
  } else {
    // Without an update endpoint nothing ever waits on the wake channel.
    WakeReceiver dropped = std::move(wake_receiver);
  }

  if (auto started = start_engine(app); !started) {
    // The thread outlives this call, so it takes its own application handle and a copy of the
    // error text.
    start_os_thread([app, error = started.error()] { notice_start_failure(app, error); });
  }
  return {};
}

void handle_window_event(const AppHandle& app, const std::string&, WindowEvent event) {
  if (event == WindowEvent::focus_gained) open_last_notice(app);
}

void focus_main_window(const AppHandle& app, const std::vector<std::string>&, const std::string&) {
  Platform& platform = app->platform();
  if (!platform.window_exists("main")) return;
  (void)platform.send_window_command("main", window_command::Unminimize{});
  (void)platform.send_window_command("main", window_command::SetFocus{});
}

}  // namespace sorv
