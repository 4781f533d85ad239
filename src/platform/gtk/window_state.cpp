// Window-state persistence: every window's size, position, maximized,
// visibility, decorations and full screen, kept in the state file between runs.
#include "platform/gtk/gtk_platform.hpp"

namespace sorv::gtk {

namespace {

std::vector<ScreenArea> monitor_areas(GtkWindow* window) {
  std::vector<ScreenArea> areas;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle geometry;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
    areas.push_back({geometry.x, geometry.y, geometry.width, geometry.height});
  }
  return areas;
}

}  // namespace

void GtkPlatform::restore_window_state(WindowRecord& record) {
  if (!window_state_file_) return;
  auto saved = saved_states_.find(record.label);
  if (saved == saved_states_.end()) return;
  const SavedWindowState& state = saved->second;
  GtkWindow* window = record.window;
  gtk_window_set_default_size(window, state.width, state.height);
  record.state.width = state.width;
  record.state.height = state.height;
  // A position off every monitor (one that was unplugged, say) is not used:
  // the window manager places the window instead.
  if (position_reachable(state, monitor_areas(window))) {
    gtk_window_move(window, state.x, state.y);
    record.state.x = state.x;
    record.state.y = state.y;
  }
  gtk_window_set_decorated(window, state.decorated);
  record.state.decorated = state.decorated;
  if (state.maximized) gtk_window_maximize(window);
  if (state.fullscreen) gtk_window_fullscreen(window);
  record.state.maximized = state.maximized;
  record.state.fullscreen = state.fullscreen;
  // Windows are made visible; a window saved as hidden is not hidden again,
  // so that it cannot be lost.
  record.state.visible = true;
}

void GtkPlatform::window_state_changed(WindowRecord& record) {
  GtkWindow* window = record.window;
  record.state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  record.state.decorated = gtk_window_get_decorated(window);
  // The size and position are those of the plain window, so that leaving
  // the maximized or full-screen state at the next start restores them.
  if (record.state.maximized || record.state.fullscreen) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr || (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0) return;
  gtk_window_get_size(window, &record.state.width, &record.state.height);
  gtk_window_get_position(window, &record.state.x, &record.state.y);
}

void GtkPlatform::save_window_states() {
  if (!window_state_file_) return;
  {
    std::lock_guard lock(registry_mutex_);
    for (const auto& [label, record] : windows_) saved_states_[label] = record->state;
  }
  // Failing to save is not worth more than losing the window's place.
  (void)sorv::save_window_states(*window_state_file_, saved_states_);
}

}  // namespace sorv::gtk
