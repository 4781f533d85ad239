// The window operations that pages may call through the bridge, carried out
// on the calling web view's window.
#include "common/json_text.hpp"
#include "platform/command_arguments.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/x11_time.hpp"

namespace sorv::gtk {

namespace {

// Docks on Linux read a window's count from the launcher-entry signal of its
// application's desktop entry.
void emit_badge_count(GDBusConnection* bus, const std::string& identifier, std::optional<std::int64_t> count) {
  if (bus == nullptr) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  const std::string desktop_entry = "application://" + identifier + ".desktop";
  g_dbus_connection_emit_signal(bus, nullptr, "/dev/sorv/office/launcher", "com.canonical.Unity.LauncherEntry",
                                "Update", g_variant_new("(sa{sv})", desktop_entry.c_str(), &properties), nullptr);
}

}  // namespace

void GtkPlatform::window_operation(const std::string& window_label, const std::string& operation,
                                   const Json& arguments, const std::shared_ptr<Answer>& answer) {
  WindowRecord* record = nullptr;
  {
    std::lock_guard lock(registry_mutex_);
    auto found = windows_.find(window_label);
    if (found != windows_.end()) record = found->second.get();
  }
  if (record == nullptr) {
    answer->reject("the calling window is gone");
    return;
  }
  GtkWindow* window = record->window;
  if (operation == "close") {
    gtk_window_close(window);
  } else if (operation == "minimize") {
    gtk_window_iconify(window);
  } else if (operation == "toggle_maximize" || operation == "internal_toggle_maximize") {
    if (record->maximized) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
  } else if (operation == "is_maximized") {
    answer->resolve(record->maximized.load());
    return;
  } else if (operation == "start_dragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, user_time_for(window));
  } else if (operation == "set_badge_count") {
    auto count = arguments.find("count");
    std::optional<std::int64_t> value;
    if (count != arguments.end() && !count->is_null()) {
      if (!count->is_number_integer()) {
        answer->reject("invalid args `count` for command `plugin:window|set_badge_count`: expected an integer");
        return;
      }
      value = count->get<std::int64_t>();
    }
    emit_badge_count(g_application_get_dbus_connection(G_APPLICATION(gtk_app_)), context().identifier, value);
  } else {
    answer->reject(command_not_found_text("plugin:window|" + operation));
    return;
  }
  answer->resolve(nullptr);
}

void GtkPlatform::dispatch_command(CommandCall call) {
  auto app = app_.lock();
  if (!app || !app->hooks().command_handler) {
    call.answer->reject(command_not_found_text(call.command));
    return;
  }
  call.app = app;
  auto answer = call.answer;
  const std::string command = call.command;
  if (!app->hooks().command_handler(std::move(call))) answer->reject(command_not_found_text(command));
}

const WebViewRecord* GtkPlatform::record_of(WebKitWebView* view) {
  std::lock_guard lock(registry_mutex_);
  for (const auto& [label, record] : webviews_) {
    if (record->view == view) return record.get();
  }
  return nullptr;
}

}  // namespace sorv::gtk
