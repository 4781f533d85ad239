// Which caller the bridge lets through: the calling web view's label and the
// calling frame's origin (the Origin header the web engine set), judged by the
// access-control data of the application context.
#include "config/acl_admission.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace sorv::gtk {

bool GtkPlatform::admits(const std::string& command, const std::string& webview_label,
                         const std::string& window_label, const std::string& origin) {
  const auto& access = context().access_control;
  if (!access) return false;
  if (origin == app_local_origin) {
    return acl::check_admission(access->grants, command, webview_label, window_label, acl::PageOrigin::local())
        .is_admitted();
  }
  // An opaque origin ("null") or none at all parses as no address: refused.
  auto address = parse_url(origin);
  if (!address || address->host().value_or("").empty()) return false;
  return acl::check_admission(access->grants, command, webview_label, window_label,
                              acl::PageOrigin::remote(*address))
      .is_admitted();
}

}  // namespace sorv::gtk
