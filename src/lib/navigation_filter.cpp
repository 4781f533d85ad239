/*
 * Checks an address against the program's own scheme and host, then against the announced office,
 * and offers what remains to the desktop. True lets the web view load it.
 */
#include "lib/navigation_filter.hpp"

#include <array>
#include <string_view>

namespace sorv {

namespace {

// All three parts must match: an office on port 4000 does not admit the same host on port 4001.
bool same_origin_parts(const Url& address, const Url& office) {
  return address.scheme() == office.scheme() && address.host() == office.host() && address.port() == office.port();
}

bool opened_by_the_desktop(std::string_view scheme) {
  constexpr std::array<std::string_view, 4> schemes{"http", "https", "mailto", "ms-settings"};
  for (auto candidate : schemes) {
    if (scheme == candidate) return true;
  }
  return false;
}

}  // namespace

bool filter_navigation(const Url& address, Locked<std::optional<Url>>& office_url, Platform& platform) {
  if (address.scheme() == app_local_scheme) return true;
  if (address.host() && *address.host() == app_local_host) return true;
  {
    // The lock ends with this block, so it is not held while the opener runs.
    auto office = office_url.lock();
    if (*office && same_origin_parts(address, **office)) return true;
  }
  if (opened_by_the_desktop(address.scheme())) {
    // A failure to start the opener changes nothing: the navigation stays refused.
    (void)platform.open_externally(address.text());
  }
  return false;
}

}  // namespace sorv
