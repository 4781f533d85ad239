#pragma once
#include <memory>

#include "platform/app.hpp"

namespace sorv {

// Puts an application together in the order start-up names things, then
// builds it with the application context.
class AppBuilder {
 public:
  explicit AppBuilder(std::unique_ptr<Platform> platform, unsigned task_workers = 4);

  AppBuilder& service(Service service);
  template <class T, class... Arguments>
  AppBuilder& manage(Arguments&&... arguments) {
    app_->manage<T>(std::forward<Arguments>(arguments)...);
    return *this;
  }
  AppBuilder& command_handler(CommandHandler handler);
  AppBuilder& on_window_event(WindowEventListener listener);
  AppBuilder& setup(SetupHook hook);

  Result<AppHandle> build(AppContext context);
  Platform& platform() const { return app_->platform(); }

 private:
  AppHandle app_;
};

// Runs the event loop until the program exits; on_run_event sees every run event.
void run_app(const AppHandle& app, RunEventHandler on_run_event);

}  // namespace sorv
