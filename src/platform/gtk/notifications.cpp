/*
 * Wraps libnotify. start_notifications initialises the library and must have succeeded before
 * show_desktop_notification is called, which escapes the body, shows the notification and turns an
 * error into a failed Status.
 */
#include "platform/gtk/notifications.hpp"

#include <libnotify/notify.h>

namespace sorv::gtk {

bool start_notifications(const std::string& application_name) {
  return notify_init(application_name.c_str()) != FALSE;
}

std::string escape_notification_body(const std::string& body) {
  std::string escaped;
  escaped.reserve(body.size());
  // One pass over the input, so the ampersand that an escape brings in is not escaped again.
  for (char c : body) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

Status show_desktop_notification(const DesktopNotification& notification) {
  const std::string body = escape_notification_body(notification.body);
  NotifyNotification* shown = notify_notification_new(notification.title.c_str(), body.c_str(), nullptr);
  GError* error = nullptr;
  gboolean ok = notify_notification_show(shown, &error);
  g_object_unref(shown);
  if (ok) return {};
  // The text is copied because g_clear_error frees the error that owns it.
  std::string message = error != nullptr ? error->message : "the notification could not be shown";
  g_clear_error(&error);
  return failure(message);
}

}  // namespace sorv::gtk
