// New-window requests of a web view's pages, and the popup windows built for them.
#include "platform/gtk/new_windows.hpp"


#include "platform/gtk/bridge_script.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/main_loop.hpp"

namespace sorv::gtk {

namespace {

// A key that is missing, null or not a whole number gives no value, so the nulls that
// window_size_script sends for dimensions the page left out come back as nullopt. The lookup is
// meant for an object; on_script_dialog checks that first.
std::optional<double> number_in(const Json& asked, const char* key) {
  auto found = asked.find(key);
  if (found == asked.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<double>();
}

// What window_size_script announced for the window.open call in progress.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  // FALSE leaves every dialog that is not the script's own prompt to the engine's normal handling.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT) return FALSE;
  std::string_view message = webkit_script_dialog_get_message(dialog);
  if (!message.starts_with(window_size_prompt)) return FALSE;
  auto* record = static_cast<WebViewRecord*>(data);
  // Clearing comes before parsing because the script prompts a second time once window.open has
  // returned, with nothing after the prefix. That text does not parse to an object, so the fields
  // stay empty and a later request cannot inherit them.
  record->asked_window_width.reset();
  record->asked_window_height.reset();
  record->asked_window_position.reset();
  Json asked = Json::parse(message.substr(window_size_prompt.size()), nullptr, false);
  if (asked.is_object()) {
    record->asked_window_width = number_in(asked, "width");
    record->asked_window_height = number_in(asked, "height");
    auto left = number_in(asked, "left");
    auto top = number_in(asked, "top");
    // A position needs both coordinates: left 100 without top leaves the placement open.
    if (left && top) record->asked_window_position = Point{*left, *top};
  }
  webkit_script_dialog_prompt_set_text(dialog, "");
  return TRUE;
}

// Where a page asks for one dimension only, the web engine takes the other
// from the window that holds the opener.
Size opener_window_size(WebKitWebView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  int width = 0, height = 0;
  // A view outside any window is its own toplevel, hence the check; the size is then 0 by 0.
  if (GTK_IS_WINDOW(toplevel)) gtk_window_get_size(GTK_WINDOW(toplevel), &width, &height);
  return Size{double(width), double(height)};
}

// Takes the announced dimensions out of the record, so they serve one request only. With width 400
// announced and an opener of 1200 by 800, the result is 400 by 800; with neither announced there
// is no size at all.
std::optional<Size> asked_size(WebViewRecord& record) {
  auto width = std::exchange(record.asked_window_width, std::nullopt);
  auto height = std::exchange(record.asked_window_height, std::nullopt);
  if (!width && !height) return std::nullopt;
  const Size opener = opener_window_size(record.view);
  return Size{width.value_or(opener.width), height.value_or(opener.height)};
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto address = parse_url(uri != nullptr ? uri : "");
  if (!address) return nullptr;
  // connect_new_window_handler connects this only when a filter or a handler is set, so without a
  // handler there is a filter to call. Its verdict changes nothing here, as no window opens either
  // way.
  if (!record->on_new_window) {
    (void)record->navigation_filter(*address);
    return nullptr;
  }
  // The request holds its own reference to the opener's view, which keeps it alive for as long as
  // a copy of the environment exists.
  NewWindowRequest request{*address, asked_size(*record), std::exchange(record->asked_window_position, std::nullopt),
                           WebEnvironment{std::shared_ptr<void>(g_object_ref(view), g_object_unref)}};
  NewWindowAnswer answer = record->on_new_window(request);
  if (!answer) return nullptr;
  return GTK_WIDGET(answer->native.get());
}

// The size the web engine settled for the request (what the page asked for,
// bounded by the screen, and the opener window's value for a dimension left
// out) is known by now.
void on_ready_to_show(WebKitWebView* view, gpointer) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  // An empty geometry keeps the default size that open_popup_window gave the window.
  if (GTK_IS_WINDOW(window) && geometry.width > 0 && geometry.height > 0) {
    gtk_window_resize(GTK_WINDOW(window), geometry.width, geometry.height);
  }
  gtk_widget_show_all(window);
}

void on_close(WebKitWebView* view, gpointer) { gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view))); }

}  // namespace

void connect_new_window_handler(WebViewRecord& record) {
  // The record itself is the signal data, so it must stay at its address while the view can still
  // emit. The prompt is answered only for views with a handler, as nothing else uses the announced
  // size.
  if (!record.navigation_filter && !record.on_new_window) return;
  g_signal_connect(record.view, "create", G_CALLBACK(on_create), &record);
  if (record.on_new_window) g_signal_connect(record.view, "script-dialog", G_CALLBACK(on_script_dialog), &record);
}

Result<CreatedWindow> GtkPlatform::open_popup_window(PopupOptions options) {
  // The caller needs the finished view as its return value, so the work cannot be queued from
  // another thread.
  if (!on_main_thread()) return failure("popup windows are built on the event loop");
  auto* opener = static_cast<WebKitWebView*>(options.environment.native.get());
  if (opener == nullptr || !WEBKIT_IS_WEB_VIEW(opener)) return failure("the popup has no opener");
  // The popup's window and its web view are registered under the same label, so it must be free in
  // both registries.
  if (window_exists(options.label) || webview_exists(options.label)) {
    return failure("a window labelled " + options.label + " exists already");
  }
  GtkWidget* window = gtk_application_window_new(gtk_app_);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  // Sizes are cut to whole pixels and kept at 1 or more: 0.5 becomes 1, and so does -1, which GTK
  // would read as no default size.
  gtk_window_set_default_size(GTK_WINDOW(window), std::max(1, int(options.inner_size.width)),
                              std::max(1, int(options.inner_size.height)));
  if (options.position) gtk_window_move(GTK_WINDOW(window), int(options.position->x), int(options.position->y));

  const std::string label = options.label;
  WebViewOptions webview{
      .label = label,
      .first_url = options.first_url,
      .navigation_filter = std::move(options.navigation_filter),
      .on_title_change = [label, follow = std::move(options.on_title_change)](const std::string& title) {
        if (follow) follow(label, title);
      },
  };
  // The popup shares the opener's web environment: its profile and cookies.
  WebViewRecord& record = make_webview(nullptr, webview, label, WebViewRole::popup, opener);
  // The container takes over the view, so the handle returned below has a deleter that does
  // nothing.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(record.view));
  add_window_record(label, GTK_WINDOW(window), nullptr);
  g_signal_connect(record.view, "ready-to-show", G_CALLBACK(on_ready_to_show), nullptr);
  g_signal_connect(record.view, "close", G_CALLBACK(on_close), nullptr);
  // The web engine loads the requested page into the view it is answered with.
  return CreatedWindow{std::shared_ptr<void>(record.view, [](void*) {})};
}

}  // namespace sorv::gtk
