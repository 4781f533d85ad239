#include "platform/navigation_judgement.hpp"

#include <array>
#include <string_view>

#include "platform/platform.hpp"

namespace sorv {

namespace {

// The schemes whose documents frames inside a page load. No frame needs any
// other (mailto, ftp, a desktop program's scheme), so those navigations are
// judged at once, whichever frame makes them.
bool frames_load(std::string_view scheme) {
  constexpr std::array<std::string_view, 5> schemes{"http", "https", "about", "data", "blob"};
  for (auto candidate : schemes) {
    if (scheme == candidate) return true;
  }
  return false;
}

// The application-local host names the program's own pages, which are served
// only under the application-local scheme here; the engine would resolve the
// name to the loopback address and reach whatever listens there.
bool names_unserved_app_host(const Url& address) {
  return address.scheme() != app_local_scheme && address.host() == std::optional<std::string>(app_local_host);
}

}  // namespace

bool is_bridge_address(const Url& address) {
  return address.scheme() == app_local_scheme && address.host() == std::optional<std::string>(bridge_host);
}

NavigationVerdict judge_navigation(const NavigationFacts& facts) {
  if (is_bridge_address(facts.address) || names_unserved_app_host(facts.address)) return NavigationVerdict::refuse;
  if (!frames_load(facts.address.scheme())) return NavigationVerdict::ask_filter;
  if (facts.announced_by_top_frame || facts.user_gesture || facts.plainly_made) return NavigationVerdict::ask_filter;
  // A redirect does not announce itself; while the top frame loads a new
  // document, the frames of the old one have stopped loading, so a redirect
  // then is the top frame's.
  if (facts.redirect && facts.top_frame_loading) return NavigationVerdict::ask_filter;
  return NavigationVerdict::let_load;
}

}  // namespace sorv
