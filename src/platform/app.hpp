#pragma once
// The application handle: the platform, the task runtime, the application
// context and the managed states, shared by every thread and task of a run.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "common/fatal.hpp"
#include "common/result.hpp"
#include "config/app_context.hpp"
#include "platform/bridge.hpp"
#include "platform/platform.hpp"
#include "platform/task_runtime.hpp"

namespace sorv {

// The platform services that start-up registers, in the order given.
struct UpdaterService {
  std::string public_key;
};
struct SingleInstanceService {
  // Runs in the first instance, on the event loop, when another one starts.
  std::function<void(AppHandle, std::vector<std::string> arguments, std::string working_folder)> on_second_start;
};
struct ChildProcessService {};
struct DialogService {};
struct NotificationService {};
struct WindowStateService {
  std::string file_name;
};
using Service = std::variant<UpdaterService, SingleInstanceService, ChildProcessService, DialogService,
                             NotificationService, WindowStateService>;

using SetupHook = std::function<Status(AppHandle)>;
using WindowEventListener = std::function<void(AppHandle, const std::string& window_label, WindowEvent)>;
using RunEventHandler = std::function<void(AppHandle, RunEvent)>;

// What the platform's event loop needs from a built application.
struct AppHooks {
  std::vector<Service> services;
  CommandHandler command_handler;
  std::vector<WindowEventListener> window_event_listeners;
  SetupHook setup;
};

class App : public std::enable_shared_from_this<App> {
 public:
  App(std::unique_ptr<Platform> platform, std::unique_ptr<tasks::Runtime> runtime);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Platform& platform() const { return *platform_; }
  tasks::Runtime& runtime() const { return *runtime_; }
  const AppContext& context() const { return context_; }
  const AppHooks& hooks() const { return hooks_; }

  // A managed state; registering a type twice or looking up one that was
  // never registered is a programming error.
  template <class T, class... Arguments>
  void manage(Arguments&&... arguments) {
    auto [_, inserted] =
        states_.emplace(std::type_index(typeid(T)), std::make_shared<T>(std::forward<Arguments>(arguments)...));
    if (!inserted) fatal(std::string("state registered twice: ") + typeid(T).name());
  }
  template <class T>
  T& state() const {
    auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) fatal(std::string("state not managed: ") + typeid(T).name());
    return *static_cast<T*>(found->second.get());
  }

  // Used by the builder while the application is put together.
  AppHooks& mutable_hooks() { return hooks_; }
  void set_context(AppContext context) { context_ = std::move(context); }

 private:
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<tasks::Runtime> runtime_;
  AppContext context_;
  AppHooks hooks_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

// Starts a detached task on the application's task runtime.
inline void start_async_task(const AppHandle& app, tasks::Task task) { app->runtime().spawn(std::move(task)); }

}  // namespace sorv
