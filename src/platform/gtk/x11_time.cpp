/*
 * Reads the time through the widget's GdkWindow, which is null until the widget has been realized.
 */
#include "platform/gtk/x11_time.hpp"

#include <gdk/gdkx.h>

namespace sorv::gtk {

guint32 user_time_for(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface != nullptr && GDK_IS_X11_WINDOW(surface)) return gdk_x11_get_server_time(surface);
  return GDK_CURRENT_TIME;
}

}  // namespace sorv::gtk
