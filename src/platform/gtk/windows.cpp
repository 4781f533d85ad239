// Windows and web views: their creation, the toolkit's signals, and the
// operations other parts of the program ask for by label.
#include "platform/gtk/app_scheme.hpp"
#include "platform/gtk/bridge_script.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/main_loop.hpp"
#include "platform/gtk/navigation_policy.hpp"
#include "platform/gtk/new_windows.hpp"
#include "platform/gtk/top_frame_navigations.hpp"
#include "platform/gtk/x11_time.hpp"

namespace sorv::gtk {

namespace {

// Adds a script that runs at document start, ahead of the page's own scripts. The two null lists
// set no limit on the addresses it runs for. The content manager keeps its own reference to the
// script, so the local one is released here.
void add_user_script(WebKitUserContentManager* content, std::string_view source,
                     WebKitUserContentInjectedFrames frames) {
  const std::string text(source);
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Starts the script and returns without waiting. No callback is passed, so its result and any
// error it throws are dropped.
void evaluate(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// What the idle callback needs after a load. It carries the label and not the record, because the
// web view may be destroyed before the callback runs; page_loaded looks the label up again and
// stops if it is gone.
struct LoadFinished {
  GtkPlatform* platform;
  std::string label;
};

gboolean after_load_finished(gpointer data) {
  // Takes ownership of the object allocated in on_load_changed. The source must then be removed,
  // as a second run would use freed memory.
  std::unique_ptr<LoadFinished> finished(static_cast<LoadFinished*>(data));
  finished->platform->page_loaded(finished->label);
  return G_SOURCE_REMOVE;
}

// Tells the record's listener about a load. Nothing is reported when there is no listener or the
// view's address does not parse.
void report_page_load(WebViewRecord& record, PageLoad kind) {
  if (!record.on_page_load) return;
  const char* uri = webkit_web_view_get_uri(record.view);
  if (auto address = parse_url(uri != nullptr ? uri : "")) record.on_page_load(record.label, *address, kind);
}

// The loading flag is set here but not cleared at the finish: page_loaded clears it from the idle
// callback, so scripts asked for in between still join the queue.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  if (event == WEBKIT_LOAD_STARTED) record->loading = true;
  if (event == WEBKIT_LOAD_STARTED) report_page_load(*record, PageLoad::started);
  if (event == WEBKIT_LOAD_FINISHED) report_page_load(*record, PageLoad::finished);
  // Looked at once the toolkit is done with this event: a load that ends
  // because another one replaces it is followed by that one.
  if (event == WEBKIT_LOAD_FINISHED) g_idle_add(after_load_finished, new LoadFinished{record->platform, record->label});
}


void on_title_changed(GObject*, GParamSpec*, gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  if (!record->on_title_change) return;
  const char* title = webkit_web_view_get_title(record->view);
  // The view may have no title yet, and a string cannot be built from null.
  record->on_title_change(title != nullptr ? title : "");
}

void on_webview_destroy(GtkWidget*, gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  record->platform->webview_destroyed(*record);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  record->platform->window_focus_changed(*record, true);
  // FALSE lets GTK go on with its own handling of the event; the other event handlers here return
  // it for the same reason.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  record->platform->window_focus_changed(*record, false);
  return FALSE;
}

// Sent when the window moves or changes size, which keeps the saved geometry up to date.
gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  record->platform->window_state_changed(*record);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  // The flags are set before window_state_changed, which leaves size and position alone while
  // either is set. An 800 by 600 window that fills the screen thus keeps 800 by 600 as its saved
  // size.
  record->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  record->state.maximized = record->maximized;
  record->state.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  record->platform->window_state_changed(*record);
  return FALSE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  record->platform->window_destroyed(*record);
}

}  // namespace

// The web view reports the start of a load only later; a script asked for
// in between must already wait for the new page.
void start_load(WebViewRecord& record, const Url& url) {
  record.loading = true;
  // Must come before the load request, so that the policy finds the announcement when it is asked
  // about this address.
  announce_native_navigation(record, url);
  webkit_web_view_load_uri(record.view, url.text().c_str());
}

// Makes the context ready on first use and returns the same one afterwards, so that the app scheme
// is registered once.
WebKitWebContext* GtkPlatform::main_web_context() {
  if (main_context_ != nullptr) return main_context_;
  // The default context keeps the office page's storage in the web engine's
  // default place.
  main_context_ = webkit_web_context_get_default();
  // WebKit requires the sandbox to be set before any web process starts, so this belongs ahead of
  // the first web view.
  webkit_web_context_set_sandbox_enabled(main_context_, TRUE);
  register_app_scheme(main_context_, *this);
  return main_context_;
}

// Builds a web view, its scripts and its record, and registers the record under its label. The
// callbacks are moved out of options, so the caller must not rely on them afterwards. The view is
// not yet in a container and loads nothing yet. When related is given, web_context is not used.
WebViewRecord& GtkPlatform::make_webview(WebKitWebContext* web_context, WebViewOptions& options,
                                         const std::string& window_label, WebViewRole role, WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Scripts with the same injection time run in the order they are added, so the bridge comes
  // before the init scripts.
  add_user_script(content, bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  // A window.open call from any frame must tell its size (new_windows.hpp).
  if (options.on_new_window) add_user_script(content, window_size_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  for (const auto& source : options.init_scripts) {
    add_user_script(content, source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  }
  // A related view shares its opener's web process and environment.
  auto* view = WEBKIT_WEB_VIEW(
      related != nullptr
          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content, nullptr)
          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));

  auto record = std::make_unique<WebViewRecord>();
  record->platform = this;
  record->label = options.label;
  record->window_label = window_label;
  record->role = role;
  record->view = view;
  record->navigation_filter = std::move(options.navigation_filter);
  record->on_page_load = std::move(options.on_page_load);
  record->on_title_change = std::move(options.on_title_change);
  record->on_new_window = std::move(options.on_new_window);
  // The record's view is set by now, which announce_top_frame_navigations needs. Web views in
  // other roles get no listener here.
  if (role == WebViewRole::window) {
    announce_top_frame_navigations(*record, content);
    // Every window.open of the window's pages reaches the new-window
    // handling, which judges its address; none is dropped unseen.
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view), TRUE);
  }
  // The view holds its own reference to the content manager, so the one from its creation is given
  // up once the last script is added.
  g_object_unref(content);
  connect_navigation_policy(*record);
  // The handlers get a raw pointer to the record. It stays valid when the unique_ptr moves into
  // the map below, because the record itself does not move.
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), record.get());
  connect_new_window_handler(*record);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), record.get());
  g_signal_connect(view, "destroy", G_CALLBACK(on_webview_destroy), record.get());
  WebViewRecord& made = *record;
  std::lock_guard lock(registry_mutex_);
  // Assigning under a label in use would destroy the record that the older view's handlers point
  // to, so labels must be checked beforehand, as create_window does.
  webviews_[options.label] = std::move(record);
  return made;
}

// Builds the window, its web view and their records, then starts the first load. GTK calls belong
// on the main thread, so a call from another thread is run again there. The lambda borrows label
// and options, which is sound because the caller waits for the Status.
Status GtkPlatform::create_window(const std::string& label, WindowOptions options) {
  if (!on_main_thread()) {
    return ask_main_loop<Status>([&] { return create_window(label, std::move(options)); });
  }
  // Windows and web views have separate maps, so both labels must be free before anything is
  // created.
  if (window_exists(label) || webview_exists(options.webview.label)) {
    return failure("a window labelled " + label + " exists already");
  }
  GtkWidget* window = gtk_application_window_new(gtk_app_);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(options.min_inner_size.width);
  hints.min_height = static_cast<int>(options.min_inner_size.height);
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(options.inner_size.width),
                              static_cast<int>(options.inner_size.height));

  // The web view fills the window; child web views lie above it on a layer
  // that lets events through where it has no child.
  GtkWidget* overlay = gtk_overlay_new();
  // Copied before make_webview, which moves members out of options.webview.
  const Url first_url = options.webview.first_url;
  WebViewRecord& webview = make_webview(main_web_context(), options.webview, label, WebViewRole::window);
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(webview.view));
  GtkWidget* child_layer = gtk_fixed_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), child_layer);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), child_layer, TRUE);
  gtk_container_add(GTK_CONTAINER(window), overlay);

  WindowRecord& window_record = add_window_record(label, GTK_WINDOW(window), GTK_FIXED(child_layer));
  // Recorded first as the plain size, so that the state has one even without a saved entry;
  // restore_window_state then overwrites it if an entry exists.
  window_record.state.width = static_cast<int>(options.inner_size.width);
  window_record.state.height = static_cast<int>(options.inner_size.height);
  // Restored before the window is shown, so that it appears with its saved size and place. The
  // load starts last, when the view sits in its window and the handlers are connected.
  restore_window_state(window_record);
  gtk_widget_show_all(window);
  start_load(webview, first_url);
  return {};
}

// Registers the window before connecting its signals, so that a handler finds it in the map. The
// reference returned stays valid until window_destroyed erases the entry.
WindowRecord& GtkPlatform::add_window_record(const std::string& label, GtkWindow* window, GtkFixed* child_layer) {
  auto record = std::make_unique<WindowRecord>();
  record->platform = this;
  record->label = label;
  record->window = window;
  record->child_layer = child_layer;
  WindowRecord& made = *record;
  {
    std::lock_guard lock(registry_mutex_);
    windows_[label] = std::move(record);
  }
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), &made);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), &made);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), &made);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), &made);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &made);
  return made;
}

void GtkPlatform::window_focus_changed(WindowRecord& window, bool focused) {
  window.focused = focused;
  // The focus flag is kept up to date even when the program object is gone; the listeners are then
  // skipped.
  auto app = app_.lock();
  if (!app) return;
  const WindowEvent event = focused ? WindowEvent::focus_gained : WindowEvent::focus_lost;
  for (const auto& listener : app->hooks().window_event_listeners) listener(app, window.label, event);
}

void GtkPlatform::page_loaded(const std::string& label) {
  WebViewRecord* record = nullptr;
  {
    std::lock_guard lock(registry_mutex_);
    auto found = webviews_.find(label);
    if (found == webviews_.end()) return;
    record = found->second.get();
  }
  // Another load has begun since the one that finished, so the scripts keep waiting and the finish
  // of the newer load brings control back here.
  if (webkit_web_view_is_loading(record->view)) return;
  record->loading = false;
  // The exchange empties the queue before the first script runs, and the scripts run in the order
  // they were asked for.
  for (const auto& script : std::exchange(record->waiting_scripts, {})) evaluate(record->view, script);
}

void GtkPlatform::webview_destroyed(WebViewRecord& webview) {
  std::lock_guard lock(registry_mutex_);
  // Erasing the entry destroys the record, so nothing may use the reference afterwards.
  webviews_.erase(webview.label);
}

void GtkPlatform::window_destroyed(WindowRecord& window) {
  // Saved before the entry is erased, so that this window's last state is still included, and
  // before the lock is taken, because save_window_states locks the same mutex itself.
  save_window_states();
  std::lock_guard lock(registry_mutex_);
  windows_.erase(window.label);
}

bool GtkPlatform::window_exists(const std::string& label) {
  std::lock_guard lock(registry_mutex_);
  return windows_.contains(label);
}

bool GtkPlatform::webview_exists(const std::string& label) {
  std::lock_guard lock(registry_mutex_);
  return webviews_.contains(label);
}

// Returns a copy of the labels, so a web view may be gone by the time the caller uses its label.
std::vector<std::string> GtkPlatform::list_webviews() {
  std::lock_guard lock(registry_mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, _] : webviews_) labels.push_back(label);
  return labels;
}

Status GtkPlatform::hide_webview(const std::string& label) {
  return with_webview(label, [](WebKitWebView* view) { gtk_widget_hide(GTK_WIDGET(view)); });
}

Result<bool> GtkPlatform::window_has_focus(const std::string& label) {
  // The lock keeps the record from being erased during the read. The flag is atomic because the
  // signal handlers write it without this lock.
  std::lock_guard lock(registry_mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return failure("no window labelled " + label);
  return found->second->focused.load();
}

Result<bool> GtkPlatform::window_is_maximized(const std::string& label) {
  std::lock_guard lock(registry_mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return failure("no window labelled " + label);
  return found->second->maximized.load();
}

// Runs the script at once, or queues it while a page is loading, since the document now in the
// view is about to be replaced. page_loaded runs the queue.
Status GtkPlatform::run_script(const std::string& label, std::string script) {
  return with_webview_record(label, [script = std::move(script)](WebViewRecord& record) mutable {
      if (record.loading) {
      record.waiting_scripts.push_back(std::move(script));
    } else {
      evaluate(record.view, script);
    }
  });
}

Status GtkPlatform::reload_webview(const std::string& label) {
  return with_webview(label, [](WebKitWebView* view) { webkit_web_view_reload(view); });
}

Status GtkPlatform::load_url(const std::string& label, const Url& url) {
  // The address is captured by value, so the lambda does not depend on the caller's object.
  return with_webview_record(label, [url](WebViewRecord& record) { start_load(record, url); });
}

Status GtkPlatform::send_window_command(const std::string& label, WindowCommand command) {
  return with_window(label, [this, command = std::move(command)](WindowRecord& record) {
    apply_window_command(record, command);
  });
}

// Chooses the branch for the command's type at compile time. A command type without a branch here
// compiles and does nothing, so a new one needs its own.
void GtkPlatform::apply_window_command(WindowRecord& record, const WindowCommand& command) {
  GtkWindow* window = record.window;
  std::visit(
      [&](const auto& which) {
        using Command = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<Command, window_command::Unminimize>) {
          gtk_window_deiconify(window);
        } else if constexpr (std::is_same_v<Command, window_command::SetFocus>) {
          // Window managers may refuse focus to a request without a recent user action, hence the
          // time passed along.
          gtk_window_present_with_time(window, user_time_for(window));
        } else if constexpr (std::is_same_v<Command, window_command::SetTitle>) {
          gtk_window_set_title(window, which.title.c_str());
        } else if constexpr (std::is_same_v<Command, window_command::Minimize>) {
          gtk_window_iconify(window);
        } else if constexpr (std::is_same_v<Command, window_command::Close>) {
          // Asks for closing as the window's close button does, so handlers of the delete event
          // can still step in.
          gtk_window_close(window);
        } else if constexpr (std::is_same_v<Command, window_command::ToggleMaximize>) {
          // Uses the flag last reported by the window-state event, so a change just requested does
          // not count until GTK reports it.
          if (record.maximized) {
            gtk_window_unmaximize(window);
          } else {
            gtk_window_maximize(window);
          }
        } else if constexpr (std::is_same_v<Command, window_command::StartDragging>) {
          GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
          int x = 0, y = 0;
          gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
          // The window manager takes over the drag from here. It needs the pointer's position on
          // the screen, not within the window, and assumes that the primary button is held.
          gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, user_time_for(window));
        } else if constexpr (std::is_same_v<Command, window_command::SetBadgeCount>) {
          emit_badge_count(which.count);
        }
      },
      command);
}

}  // namespace sorv::gtk
