#pragma once
#include <webkit2/webkit2.h>

namespace sorv::gtk {

class GtkPlatform;

// A call of window.sorvBridge.invoke, arriving as a request to sorv://bridge/<command>.
void handle_bridge_request(WebKitURISchemeRequest* request, GtkPlatform& platform);

}  // namespace sorv::gtk
