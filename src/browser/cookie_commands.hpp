#pragma once
// The bodies of the page's asynchronous browser commands: a project's
// cookies for an address, forgetting a host's cookies, and the refusal of
// page pictures. They run on the task runtime's workers, never on the event
// loop, because reading cookies waits for the event loop's answer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.hpp"
#include "common/result.hpp"
#include "platform/app.hpp"

namespace sorv {

// The cookies that the project's browser would send to `url`, as cookie objects.
Result<Json> browser_cookies(const AppHandle& app, const std::string& project, const std::string& url);
// How many of the project's cookies for `host`, its subdomains and its parent
// domains were handed to the web view for deletion; 0 without an open tab.
Result<std::uint32_t> browser_forget(const AppHandle& app, const std::string& project, const std::string& host);
// Always fails: this system takes no pictures of a page.
Status browser_snapshot(const AppHandle& app, const std::string& project);

// One object per cookie, in order: {"domain","expires","httpOnly","name",
// "path","sameSite","secure","value"}.
Json cookies_to_json(const std::vector<Cookie>& cookies);

// Whether a cookie's domain belongs to the host, a subdomain or a parent
// domain of it, on whole labels. `host` is compared as it comes.
bool cookie_domain_matches(std::string_view domain, std::string_view host);

}  // namespace sorv
