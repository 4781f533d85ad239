#include "platform/gtk/gtk_platform.hpp"

#include <glib-unix.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "common/fatal.hpp"
#include "platform/child_process.hpp"
#include "platform/gtk/gtk_platform_factory.hpp"
#include "platform/gtk/main_loop.hpp"
#include "platform/gtk/notifications.hpp"
#include "platform/gtk/window_icon.hpp"
#include "platform/paths.hpp"

namespace sorv {

std::unique_ptr<Platform> make_gtk_platform(int argc, char** argv) {
  return std::make_unique<gtk::GtkPlatform>(argc, argv);
}

namespace gtk {

namespace {

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  static_cast<GtkPlatform*>(data)->command_line(command_line);
  return 0;
}

// Set by a restart in the program it starts: that program must not hand
// itself over to this one, which is about to end.
constexpr const char* successor_variable = "SORV_RESTART_OF";

// The single-instance guard's name stays taken until the program that is
// being restarted has ended; the new one waits for it, a bounded while.
void wait_for_predecessor(const std::string& identifier) {
  const char* predecessor = std::getenv(successor_variable);
  if (predecessor == nullptr) return;
  g_unsetenv(successor_variable);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  const gint64 give_up = g_get_monotonic_time() + 15 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < give_up) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", identifier.c_str()), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    if (!owned) break;
    g_usleep(50 * 1000);
  }
  g_object_unref(bus);
}

gboolean quit_on_signal(gpointer data) {
  g_application_quit(G_APPLICATION(data));
  return G_SOURCE_CONTINUE;
}

}  // namespace

GtkPlatform::GtkPlatform(int argc, char** argv) : argc_(argc), argv_(argv) { adopt_main_thread(); }

GtkPlatform::~GtkPlatform() {
  if (gtk_app_ != nullptr) g_object_unref(gtk_app_);
}

const AppContext& GtkPlatform::context() const {
  auto app = app_.lock();
  if (!app) fatal("the application is gone");
  return app->context();
}

Status GtkPlatform::start(const AppHandle& app) {
  app_ = app;
  wait_for_predecessor(app->context().identifier);
  const AppHooks& hooks = app->hooks();
  bool single_instance = false;
  for (const auto& service : hooks.services) {
    if (std::holds_alternative<SingleInstanceService>(service)) single_instance = true;
  }
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                              (single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
  gtk_app_ = gtk_application_new(app->context().identifier.c_str(), flags);
  g_signal_connect(gtk_app_, "command-line", G_CALLBACK(on_command_line), this);

  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(gtk_app_), nullptr, &error)) {
    std::string message = error != nullptr ? error->message : "the application cannot register";
    g_clear_error(&error);
    return failure(message);
  }
  if (g_application_get_is_remote(G_APPLICATION(gtk_app_))) {
    // Another instance runs: hand it this start's arguments and working
    // folder, and end here.
    g_application_run(G_APPLICATION(gtk_app_), argc_, argv_);
    std::fflush(nullptr);
    std::_Exit(0);
  }
  start_services();
  if (app->context().default_window_icon) set_default_window_icon(*app->context().default_window_icon);
  return {};
}

std::optional<RgbaImage> GtkPlatform::load_default_window_icon() { return gtk::load_default_window_icon(); }

void GtkPlatform::start_services() {
  auto app = app_.lock();
  for (const auto& service : app->hooks().services) {
    if (const auto* window_state = std::get_if<WindowStateService>(&service)) {
      auto folder = user_config_folder(app->context().identifier);
      if (!folder) continue;
      window_state_file_ = *folder / window_state->file_name;
      // A damaged file is left to be overwritten: the windows start at their
      // built-in sizes.
      if (auto states = load_window_states(*window_state_file_)) saved_states_ = std::move(*states);
    } else if (std::holds_alternative<NotificationService>(service)) {
      notifications_ready_ = start_notifications(app->context().product_name);
    } else if (const auto* updater = std::get_if<UpdaterService>(&service)) {
      start_updater(updater->public_key);
    }
  }
}

void GtkPlatform::run_event_loop(std::function<void(RunEvent)> on_run_event) {
  on_run_event_ = std::move(on_run_event);
  g_unix_signal_add(SIGTERM, quit_on_signal, gtk_app_);
  g_unix_signal_add(SIGINT, quit_on_signal, gtk_app_);
  g_application_run(G_APPLICATION(gtk_app_), argc_, argv_);
  save_window_states();
  on_run_event_(RunEvent::exit);
  if (restart_requested_) start_successor();
}

void GtkPlatform::restart_application() {
  if (on_main_thread()) {
    save_window_states();
    start_successor();
    std::fflush(nullptr);
    std::_Exit(0);
  }
  // From any other thread the restart goes through the exit event, so that
  // the engine is stopped first; this thread waits for the end.
  restart_requested_ = true;
  on_main_loop([this] { g_application_quit(G_APPLICATION(gtk_app_)); });
  for (;;) pause();
}

void GtkPlatform::start_successor() {
  gchar** environment = g_get_environ();
  environment = g_environ_setenv(environment, successor_variable, std::to_string(::getpid()).c_str(), TRUE);
  std::vector<gchar*> arguments;
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  arguments.push_back(program);
  for (int i = 1; i < argc_; ++i) arguments.push_back(argv_[i]);
  arguments.push_back(nullptr);
  // A program that cannot be started again leaves nothing to do but end.
  g_spawn_async(nullptr, arguments.data(), environment, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
  g_free(program);
  g_strfreev(environment);
}

void GtkPlatform::command_line(GApplicationCommandLine* command_line) {
  auto app = app_.lock();
  if (!g_application_command_line_get_is_remote(command_line)) {
    if (setup_done_) return;
    setup_done_ = true;
    if (auto set_up = app->hooks().setup(app); !set_up) fatal("the application's setup failed: " + set_up.error());
    on_run_event_(RunEvent::ready);
    return;
  }
  std::vector<std::string> arguments;
  gchar** argv = g_application_command_line_get_arguments(command_line, nullptr);
  for (gchar** argument = argv; argument != nullptr && *argument != nullptr; ++argument) arguments.emplace_back(*argument);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  for (const auto& service : app->hooks().services) {
    if (const auto* guard = std::get_if<SingleInstanceService>(&service)) {
      guard->on_second_start(app, arguments, cwd != nullptr ? cwd : "");
    }
  }
}

bool GtkPlatform::on_event_loop_thread() { return on_main_thread(); }

Status GtkPlatform::show_notification(const DesktopNotification& notification) {
  if (!notifications_ready_) return failure("desktop notifications are not available");
  std::lock_guard lock(notification_mutex_);
  return show_desktop_notification(notification);
}

Status GtkPlatform::open_externally(const std::string& address) { return spawn_detached("xdg-open", {address}); }

Result<std::filesystem::path> GtkPlatform::resource_path(const std::filesystem::path& relative) {
  auto folder = executable_folder();
  if (!folder) return folder;
  return *folder / relative;
}

Result<std::filesystem::path> GtkPlatform::home_folder() { return user_home_folder(); }

Result<std::filesystem::path> GtkPlatform::app_data_folder() { return user_data_folder(context().identifier); }

}  // namespace gtk
}  // namespace sorv
