#pragma once

namespace sorv::gtk {

struct WebViewRecord;

// Answers the web engine's navigation and response policy questions of a web
// view with its navigation filter, as navigation_judgement.hpp decides, and
// follows the loads of its top frame for that.
void connect_navigation_policy(WebViewRecord& record);

}  // namespace sorv::gtk
