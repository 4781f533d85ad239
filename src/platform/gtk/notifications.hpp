#pragma once
// Desktop notifications through the session bus's notification service.
#include <string>

#include "platform/platform.hpp"

namespace sorv::gtk {

bool start_notifications(const std::string& application_name);
Status show_desktop_notification(const DesktopNotification& notification);

// Servers may read markup in a body; the engine's text must show as written.
std::string escape_notification_body(const std::string& body);

}  // namespace sorv::gtk
