// Web views inside a window (the browser panel's tabs): placed on the
// window's child layer above its own web view, each in the web environment of
// its profile folder.
#include <cmath>

#include "platform/gtk/app_scheme.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/main_loop.hpp"
#include "platform/profile_folder.hpp"

namespace sorv::gtk {

namespace {

// Rounds to the nearest whole unit, halves away from zero: 10.5 becomes 11 and -10.5 becomes -11.
int logical(double value) { return static_cast<int>(std::lround(value)); }

// Puts the view on the layer the first time and moves it afterwards; gtk_fixed_put needs a widget
// without a parent, gtk_fixed_move one that is already on the layer.
void place(GtkFixed* layer, GtkWidget* view, Rect bounds, bool first_time) {
  if (first_time) {
    gtk_fixed_put(layer, view, logical(bounds.position.x), logical(bounds.position.y));
  } else {
    gtk_fixed_move(layer, view, logical(bounds.position.x), logical(bounds.position.y));
  }
  // Never below 1: a width of 0.4 rounds to 0 and is raised to 1. A request of -1 would mean the
  // widget's natural size to GTK, not an empty one.
  gtk_widget_set_size_request(view, std::max(1, logical(bounds.size.width)), std::max(1, logical(bounds.size.height)));
}

}  // namespace

Result<WebKitWebContext*> GtkPlatform::profile_web_context(const std::filesystem::path& folder) {
  // One context for each folder, so that tabs of the same profile share their cookies and storage.
  if (auto found = profile_contexts_.find(folder); found != profile_contexts_.end()) return found->second;
  if (auto made = make_profile_folder(folder); !made) return failure(made.error());
  const std::string data = folder.string();
  const std::string cache = (folder / "cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  // Without persistent storage the profile's cookies would end with the run.
  const std::string cookies = (folder / "cookies.sqlite").string();
  // The cookie manager belongs to the data manager, so it is set up before our reference to that
  // is dropped below; the context keeps the data manager alive from then on.
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(data_manager);
  // Has to be set before the context starts its first web process, hence here and not when a tab
  // is made.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // Pages in tabs reach the bridge as well, which refuses them by their label.
  register_app_scheme(context, *this);
  // Entered only once fully set up. The reference from the constructor is not dropped here; the
  // map holds the context for later tabs.
  profile_contexts_.emplace(folder, context);
  return context;
}

Status GtkPlatform::add_child_webview(const std::string& window_label, WebViewOptions options, Rect bounds) {
  if (!on_main_thread()) {
    // The lambda captures the arguments by reference, so this thread must stay here until the loop
    // has answered.
    return ask_main_loop<Status>([&] { return add_child_webview(window_label, std::move(options), bounds); });
  }
  GtkFixed* layer = nullptr;
  {
    // The lock covers the lookups alone; the layer pointer is copied out, and the slower work of
    // making the context and the view runs without it.
    std::lock_guard lock(registry_mutex_);
    auto window = windows_.find(window_label);
    if (window == windows_.end()) return failure("no window labelled " + window_label);
    layer = window->second->child_layer;
    if (webviews_.contains(options.label)) return failure("a web view labelled " + options.label + " exists already");
  }
  if (layer == nullptr) return failure("the window " + window_label + " holds no child web views");
  auto context = options.profile_folder ? profile_web_context(*options.profile_folder) : main_web_context();
  if (!context) return failure(context.error());
  const Url first_url = options.first_url;
  WebViewRecord& record = make_webview(*context, options, window_label, WebViewRole::child);
  place(layer, GTK_WIDGET(record.view), bounds, true);
  gtk_widget_show(GTK_WIDGET(record.view));
  // Loading comes last, when the view already has its place and size and is shown.
  start_load(record, first_url);
  return {};
}

Status GtkPlatform::set_webview_bounds(const std::string& label, Rect bounds) {
  return with_webview(label, [bounds](WebKitWebView* view) {
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view));
    // A view whose parent is no GtkFixed is left as it is; get_webview_bounds reports a failure
    // for the same case.
    if (GTK_IS_FIXED(parent)) place(GTK_FIXED(parent), GTK_WIDGET(view), bounds, false);
  });
}

Result<Rect> GtkPlatform::get_webview_bounds(const std::string& label) {
  // A first check without going through the loop. The job looks again under the lock, because the
  // view may be closed in between.
  if (!webview_exists(label)) return failure("no web view labelled " + label);
  return ask_main_loop<Result<Rect>>([this, &label]() -> Result<Rect> {
    WebKitWebView* view = nullptr;
    {
      std::lock_guard lock(registry_mutex_);
      auto found = webviews_.find(label);
      if (found == webviews_.end()) return failure("no web view labelled " + label);
      view = found->second->view;
    }
    GtkWidget* widget = GTK_WIDGET(view);
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (!GTK_IS_FIXED(parent)) return failure("the web view " + label + " is no child web view");
    int x = 0, y = 0, width = 0, height = 0;
    gtk_container_child_get(GTK_CONTAINER(parent), widget, "x", &x, "y", &y, nullptr);
    // Reads back the size that place requested, not the one GTK allocated, so the answer is in
    // whole units and at least 1 by 1: bounds set as 300.6 by 0 come back as 301 by 1.
    gtk_widget_get_size_request(widget, &width, &height);
    return Rect{{double(x), double(y)}, {double(width), double(height)}};
  });
}

Status GtkPlatform::show_webview(const std::string& label) {
  return with_webview(label, [](WebKitWebView* view) { gtk_widget_show(GTK_WIDGET(view)); });
}

Status GtkPlatform::close_webview(const std::string& label) {
  return with_webview(label, [](WebKitWebView* view) { gtk_widget_destroy(GTK_WIDGET(view)); });
}

}  // namespace sorv::gtk
