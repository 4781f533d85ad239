#pragma once
#include <gtk/gtk.h>

namespace sorv::gtk {

// The X server's time for the window, so that the window manager lets the
// window take the focus; GDK_CURRENT_TIME where the display is no X11 one.
// (Kept apart: Xlib's headers define macros that clash with the program's names.)
guint32 user_time_for(GtkWindow* window);

}  // namespace sorv::gtk
