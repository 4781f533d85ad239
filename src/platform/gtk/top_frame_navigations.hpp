#pragma once
// The top frame of a window's web view tells the native side, just before the
// web engine asks the navigation policy, that it is about to go to an address;
// the policy then knows which of the navigations it is asked about are the
// top frame's own (navigation_judgement.hpp).
//
// The page's navigate event (the Navigation API) fires in a frame for that
// frame's own navigations only: for its scripts, timers, forms, links, meta
// refreshes and history, and for a frame that moves the top. A listener in an
// isolated script world, which the page's scripts cannot reach, hands the
// address over with a prompt, a synchronous call that the web view's dialog
// handler answers without showing anything, so that it arrives before the
// engine's question. Frames can prompt too; the prompt carries a token that
// only the listener knows.
#include <webkit2/webkit2.h>

#include "common/url.hpp"

namespace sorv::gtk {

struct WebViewRecord;

// Installs the listener and its handler in a web view that is being built.
void announce_top_frame_navigations(WebViewRecord& record, WebKitUserContentManager* content);

// A navigation that the program itself starts is the top frame's too.
void announce_native_navigation(WebViewRecord& record, const Url& address);

// Whether the top frame announced this address as its next navigation; an
// announcement answers one question only.
bool take_top_frame_announcement(WebViewRecord& record, const Url& address);

}  // namespace sorv::gtk
