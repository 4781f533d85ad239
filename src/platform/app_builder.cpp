/*
 * Collects services, handlers and hooks in one App made up front, then starts its platform and
 * hands that App out. The setters write straight into the App's hooks, so they belong before
 * build, which passes the App to the platform.
 */
#include "platform/app_builder.hpp"

namespace sorv {

AppBuilder::AppBuilder(std::unique_ptr<Platform> platform, unsigned task_workers)
    : app_(std::make_shared<App>(std::move(platform), std::make_unique<tasks::Runtime>(task_workers))) {}

AppBuilder& AppBuilder::service(Service service) {
  app_->mutable_hooks().services.push_back(std::move(service));
  return *this;
}

AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
  app_->mutable_hooks().command_handler = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventListener listener) {
  app_->mutable_hooks().window_event_listeners.push_back(std::move(listener));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  app_->mutable_hooks().setup = std::move(hook);
  return *this;
}

Result<AppHandle> AppBuilder::build(AppContext context) {
  // Set before start, so the handle the platform receives already carries the context.
  app_->set_context(std::move(context));
  if (auto started = app_->platform().start(app_); !started) return failure(started.error());
  return app_;
}

void run_app(const AppHandle& app, RunEventHandler on_run_event) {
  app->platform().run_event_loop([app, on_run_event](RunEvent event) { on_run_event(app, event); });
}

}  // namespace sorv
