#pragma once
// The tab table as the tabs' web views keep it up to date, the lookup of a
// project's shown tab, and hiding tabs. The Browsers lock is taken for the
// table work only and is never held across a web-view operation.
#include <optional>
#include <string>
#include <string_view>

#include "browser/browsers_state.hpp"
#include "platform/app.hpp"

namespace sorv {

// Both change only a tab that is recorded: events of a closed tab's web view
// arrive late and must not bring its record back.
void set_tab_url(Browsers& browsers, const std::string& label, std::string url, bool loading);
void set_tab_title(Browsers& browsers, const std::string& label, std::string title);

// The label of the web view of the project's active tab; none when the
// project has no active tab or its web view was never made.
std::optional<std::string> tab_webview(App& app, std::string_view project);

// Hides every tab web view of every project except the one labelled `keep`;
// a web view that cannot be hidden is skipped.
void hide_other_tabs(Platform& platform, std::string_view keep);

}  // namespace sorv
