#pragma once
// The bodies of the page's synchronous browser commands: place, show, hide,
// navigate, list and close a project's tabs. They run on the event loop.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json_text.hpp"
#include "common/result.hpp"
#include "platform/app.hpp"

namespace sorv {

// A rectangle from the page, with its size raised to at least 1 (a width or
// height that is no number also becomes 1); the position passes as it is.
// The bodies below take the page's rectangle and raise it themselves.
Rect tab_bounds(Rect requested);

// {"made": whether this call made the tab's web view, "tab": the tab shown}.
Result<Json> browser_show(const AppHandle& app, const std::string& project, std::optional<std::uint32_t> tab,
                          std::optional<bool> new_tab, const std::optional<std::string>& url, Rect bounds);
// `to` is "back", "forward", "stop", "reload" or an address.
Status browser_go(const AppHandle& app, const std::string& project, const std::string& to);
void browser_hide(const AppHandle& app);
Status browser_bounds(const AppHandle& app, const std::string& project, Rect bounds);
// {"active": the active tab or null, "tabs": [{"loading","tab","title","url"}, ...]}.
Json browser_tabs(const AppHandle& app, const std::string& project);
// {"active": the active tab after the close, or null}.
Json browser_close_tab(const AppHandle& app, const std::string& project, std::uint32_t tab);

}  // namespace sorv
