#pragma once
// When a web view's navigation filter decides. The filter is for the web
// view's own page, its top frame; the web engine asks about the navigations
// of every frame without saying which frame each is for. What the engine and
// the top frame do tell about a navigation decides here whether the filter is
// asked before anything is requested, or whether the navigation is a frame's
// own load that goes on.
#include "common/url.hpp"

namespace sorv {

struct NavigationFacts {
  Url address;
  bool user_gesture = false;
  // A link, a form, the history or a reload, rather than a script or a timer.
  bool plainly_made = false;
  bool redirect = false;
  // The top frame said, just before, that it is about to go to this address.
  bool announced_by_top_frame = false;
  // The top frame is between the start of a new document's load and its commit.
  bool top_frame_loading = false;
};

enum class NavigationVerdict {
  refuse,      // no frame goes there
  ask_filter,  // the web view's filter decides, before anything is requested
  let_load,    // a frame's own load; a new top document is judged by the filter when its response arrives
};

NavigationVerdict judge_navigation(const NavigationFacts& facts);

// The bridge's address takes calls; no frame ever shows it as a page.
bool is_bridge_address(const Url& address);

}  // namespace sorv
