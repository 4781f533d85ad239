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

// A second start reaches the running instance as this action, with its
// arguments and working folder as byte strings (file names need not be UTF-8).
constexpr const char* hand_over_action = "hand-over";
constexpr const char* hand_over_type = "(aayay)";
// How long a second start waits for the running instance to take it.
constexpr int hand_over_timeout_ms = 1000;

void on_hand_over(GSimpleAction*, GVariant* parameter, gpointer data) {
  g_auto(GStrv) arguments = nullptr;
  const gchar* working_folder = nullptr;
  g_variant_get_child(parameter, 0, "^aay", &arguments);
  g_variant_get_child(parameter, 1, "^&ay", &working_folder);
  std::vector<std::string> list;
  for (gchar** argument = arguments; argument != nullptr && *argument != nullptr; ++argument) list.emplace_back(*argument);
  static_cast<GtkPlatform*>(data)->second_start(std::move(list), working_folder != nullptr ? working_folder : "");
}

// GLib's own hand-over would run the second start's arguments through its
// option parser first, and an option it knows (--gapplication-service)
// changes what both programs do; this one carries them as they are. The
// call waits for the running instance's answer, a bounded while; whatever
// the answer, the second start ends.
void hand_over_to_running_instance(GApplication* application, int argc, char** argv) {
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  const gchar* path = g_application_get_dbus_object_path(application);
  if (bus == nullptr || path == nullptr) return;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("aay"));
  for (int i = 0; i < argc; ++i) g_variant_builder_add(&arguments, "^ay", argv[i]);
  g_autofree gchar* working_folder = g_get_current_dir();
  GVariant* parameter = g_variant_new("(aay^ay)", &arguments, working_folder);
  GVariantBuilder parameters;
  g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&parameters, "v", parameter);
  GVariantBuilder platform_data;
  g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, g_application_get_application_id(application), path, "org.freedesktop.Application", "ActivateAction",
      g_variant_new("(sava{sv})", hand_over_action, &parameters, &platform_data), nullptr, G_DBUS_CALL_FLAGS_NONE,
      hand_over_timeout_ms, nullptr, nullptr);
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
  g_autoptr(GSimpleAction) hand_over = g_simple_action_new(hand_over_action, G_VARIANT_TYPE(hand_over_type));
  g_signal_connect(hand_over, "activate", G_CALLBACK(on_hand_over), this);
  g_action_map_add_action(G_ACTION_MAP(gtk_app_), G_ACTION(hand_over));

  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(gtk_app_), nullptr, &error)) {
    std::string message = error != nullptr ? error->message : "the application cannot register";
    g_clear_error(&error);
    return failure(message);
  }
  if (g_application_get_is_remote(G_APPLICATION(gtk_app_))) {
    // Another instance runs: hand it this start's arguments and working
    // folder, and end here.
    hand_over_to_running_instance(G_APPLICATION(gtk_app_), argc_, argv_);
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
  // The program takes no options: GLib sees the program's name alone, so
  // that none of its own options can change how the program runs.
  char* program_name_only[] = {argc_ > 0 ? argv_[0] : nullptr, nullptr};
  g_application_run(G_APPLICATION(gtk_app_), argc_ > 0 ? 1 : 0, program_name_only);
  // From here on jobs from other threads are refused, before the exit
  // event's handler blocks this thread for the engine's stop.
  end_main_loop();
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
  // the engine is stopped first; this thread waits for the end. Asked for
  // when the loop has already ended, the program just ends.
  on_main_loop([this] {
    restart_requested_ = true;
    g_application_quit(G_APPLICATION(gtk_app_));
  });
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
  // A start that used GLib's own hand-over counts as a second start too.
  std::vector<std::string> arguments;
  g_auto(GStrv) argv = g_application_command_line_get_arguments(command_line, nullptr);
  for (gchar** argument = argv; argument != nullptr && *argument != nullptr; ++argument) arguments.emplace_back(*argument);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  second_start(std::move(arguments), cwd != nullptr ? cwd : "");
}

void GtkPlatform::second_start(std::vector<std::string> arguments, std::string working_folder) {
  auto app = app_.lock();
  if (!app) return;
  for (const auto& service : app->hooks().services) {
    if (const auto* guard = std::get_if<SingleInstanceService>(&service)) {
      guard->on_second_start(app, arguments, working_folder);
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
