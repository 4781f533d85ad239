/*
 * Assembles the application on a builder, runs its event loop and ends the process. The services,
 * shared state and hooks are registered before the build, because the hooks look that state up:
 * setup_app needs OfficeUrl, and on_run_event needs Engine. After the build run_app has control
 * until the program exits.
 */
#include "lib/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "browser/browsers_state.hpp"
#include "config/app_context_build.hpp"
#include "config/built_in_settings.hpp"
#include "config/update_test_seam.hpp"
#include "lib/engine_state.hpp"
#include "lib/command_router.hpp"
#include "lib/engine_stop.hpp"
#include "lib/last_notice.hpp"
#include "lib/main_window.hpp"
#include "platform/app_builder.hpp"
#include "platform/threads.hpp"
#include "updates/updates_state.hpp"

namespace sorv {

namespace {

// 8 × 1024 × 1024 = 8388608 bytes, the 8 MiB named in the error text below.
constexpr std::size_t context_stack_bytes = 0x800000;

AppContext build_context_on_its_own_thread(Platform& platform) {
  std::optional<AppContext> context;
  // The lambda fills context by reference and context is read right afterwards, so this call must
  // not return before the thread has finished.
  run_on_thread_with_stack(
      context_stack_bytes,
      [&] { context = build_app_context(embedded_assets(), [&] { return platform.load_default_window_icon(); }); },
      "unable to create thread with 8MiB stack");
  if (!context) {
    std::fputs("building the application context failed\n", stderr);
    std::exit(101);
  }
  return std::move(*context);
}

}  // namespace

void run(std::unique_ptr<Platform> platform) {
  const UpdateTestSeam& seam = update_test_seam();
  std::optional<Url> update_endpoint;
  // An address that does not parse is no error: the endpoint stays empty, the updater service is
  // left out and setup_app starts no update loop.
  if (auto parsed = parse_url(seam.endpoint.value_or(std::string(settings::update_endpoint)))) {
    update_endpoint = std::move(*parsed);
  }
  const bool updates_enabled = update_endpoint.has_value();

  auto [wake_sender, wake_receiver] = make_wake_channel();

  AppBuilder builder(std::move(platform));
  if (updates_enabled) {
    builder.service(UpdaterService{seam.public_key.value_or(std::string(settings::updater_public_key))});
  }
  builder.service(SingleInstanceService{focus_main_window})
      .service(ChildProcessService{})
      .service(DialogService{})
      .service(NotificationService{})
      .service(WindowStateService{".window-state.json"});

  builder.manage<Engine>()
      .manage<OfficeUrl>()
      .manage<Updates>(Json{{"state", "idle"}}, std::move(wake_sender), updates_enabled)
      .manage<Browsers>();
  builder.command_handler(command_router);
  builder.manage<LastNotice>();
  builder.on_window_event(handle_window_event);
  // Sharing the receiver lets the setup lambda be copied without copying the receiver itself. The
  // hook moves it out, so it can serve one setup only.
  auto receiver = std::make_shared<WakeReceiver>(std::move(wake_receiver));
  builder.setup([receiver, update_endpoint](const AppHandle& app) mutable {
    return setup_app(app, std::move(*receiver), std::move(update_endpoint));
  });

  // The platform was moved into the builder above, so from there on it is reached through the
  // builder.
  auto app = builder.build(build_context_on_its_own_thread(builder.platform()));
  if (!app) fatal("error while building the SORV Office app: " + app.error());
  run_app(*app, on_run_event);
  // Detached threads and tasks (the engine watcher, background loops) may
  // still hold the application; the process ends here without unwinding it.
  std::fflush(nullptr);
  // This skips destructors and exit handlers and need not write out buffered output, hence the
  // flush just before.
  std::_Exit(0);
}

void on_run_event(const AppHandle& app, RunEvent event) {
  if (event != RunEvent::exit) return;
  // Emptying the slot lets the engine be stopped once; a further exit event, or an engine that
  // never started, finds nothing to do.
  auto child = app->state<Engine>().child.lock();
  // The lock stays held while the engine is stopped.
  if (auto taken = std::exchange(*child, std::nullopt)) stop_engine(std::move(*taken));
}

}  // namespace sorv
