#pragma once
#include <webkit2/webkit2.h>

namespace sorv::gtk {

class GtkPlatform;

// Serves the embedded assets at sorv://localhost/<path>.
void register_app_scheme(WebKitWebContext* context, GtkPlatform& platform);

}  // namespace sorv::gtk
