// The window operations that pages may call through the bridge, carried out
// on the calling web view's window.
#include "common/json_text.hpp"
#include "platform/command_arguments.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace sorv::gtk {

namespace {

// The bridge's name of each window command that pages may call.
std::optional<WindowCommand> command_named(std::string_view operation) {
  // The names are matched exactly. A window command missing from this list is rejected by
  // window_operation as not found, even if apply_window_command can carry it out.
  if (operation == "close") return window_command::Close{};
  if (operation == "minimize") return window_command::Minimize{};
  if (operation == "toggle_maximize" || operation == "internal_toggle_maximize") return window_command::ToggleMaximize{};
  if (operation == "start_dragging") return window_command::StartDragging{};
  return std::nullopt;
}

}  // namespace

// Docks on Linux read a window's count from the launcher-entry signal of its
// application's desktop entry.
void GtkPlatform::emit_badge_count(std::optional<std::int64_t> count) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(gtk_app_));
  // Without a session bus connection the badge is skipped silently.
  if (bus == nullptr) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  // No count sends 0 with count-visible false, which hides the badge; a count of 0 is sent as
  // visible.
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  const std::string desktop_entry = "application://" + context().identifier + ".desktop";
  // The null destination broadcasts the signal. g_variant_new consumes the builder, so it needs no
  // clearing afterwards.
  g_dbus_connection_emit_signal(bus, nullptr, "/dev/sorv/office/launcher", "com.canonical.Unity.LauncherEntry",
                                "Update", g_variant_new("(sa{sv})", desktop_entry.c_str(), &properties), nullptr);
}

void GtkPlatform::window_operation(const std::string& window_label, const std::string& operation,
                                   const Json& arguments, const std::shared_ptr<Answer>& answer) {
  WindowRecord* record = nullptr;
  {
    // The lock covers the lookup alone and is released before the command runs or the answer is
    // given.
    std::lock_guard lock(registry_mutex_);
    auto found = windows_.find(window_label);
    if (found != windows_.end()) record = found->second.get();
  }
  if (record == nullptr) {
    answer->reject("the calling window is gone");
    return;
  }
  // Answered here because it returns a value; the commands below resolve with null.
  if (operation == "is_maximized") {
    answer->resolve(record->maximized.load());
    return;
  }
  if (operation == "set_badge_count") {
    auto count = arguments.find("count");
    window_command::SetBadgeCount badge;
    // A missing or null count leaves badge.count unset and clears the badge; 3 shows 3, while 2.5
    // or the string "3" is rejected.
    if (count != arguments.end() && !count->is_null()) {
      if (!count->is_number_integer()) {
        answer->reject("invalid args `count` for command `plugin:window|set_badge_count`: expected an integer");
        return;
      }
      badge.count = count->get<std::int64_t>();
    }
    apply_window_command(*record, badge);
  } else if (auto command = command_named(operation)) {
    apply_window_command(*record, *command);
  } else {
    answer->reject(command_not_found_text("plugin:window|" + operation));
    return;
  }
  answer->resolve(nullptr);
}

// Passes a page's command to the program's own handler. If the program is gone, has no handler, or
// the handler returns false, the call is rejected as not found.
void GtkPlatform::dispatch_command(CommandCall call) {
  auto app = app_.lock();
  if (!app || !app->hooks().command_handler) {
    call.answer->reject(command_not_found_text(call.command));
    return;
  }
  call.app = app;
  // The answer and name are copied first because the call is moved into the handler, yet both are
  // needed if it returns false.
  auto answer = call.answer;
  const std::string command = call.command;
  if (!app->hooks().command_handler(std::move(call))) answer->reject(command_not_found_text(command));
}

// The map is keyed by label, so finding a record by its view means a scan; null means that no
// registered record has this view.
const WebViewRecord* GtkPlatform::record_of(WebKitWebView* view) {
  std::lock_guard lock(registry_mutex_);
  for (const auto& [label, record] : webviews_) {
    if (record->view == view) return record.get();
  }
  return nullptr;
}

}  // namespace sorv::gtk
