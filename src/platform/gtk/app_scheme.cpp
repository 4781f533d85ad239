/*
 * Registers the sorv scheme on a web context and answers the requests made to it. Each request
 * goes to serve_app_page, which first splits off calls to the bridge address and passes them to
 * handle_bridge_request. What remains must name the host localhost and come from a window's own
 * web view before the embedded assets are searched. A refused caller and a missing asset end in
 * the same error, so a page cannot tell one from the other.
 */
#include "platform/gtk/app_scheme.hpp"

#include <string>

#include "platform/gtk/bridge.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/navigation_judgement.hpp"

namespace sorv::gtk {

namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The program's own pages are for the web view of its window; a tab's or a
// popup's page can neither load nor frame them.
bool serves_pages_to(GtkPlatform& platform, WebKitURISchemeRequest* request) {
  const WebViewRecord* caller = platform.record_of(webkit_uri_scheme_request_get_web_view(request));
  return caller != nullptr && caller->role == WebViewRole::window;
}

void serve_app_page(WebKitURISchemeRequest* request, gpointer data) {
  auto* platform = static_cast<GtkPlatform*>(data);
  auto address = parse_url(webkit_uri_scheme_request_get_uri(request));
  // The bridge is split off before serves_pages_to is asked, because tabs may call it too and it
  // judges its callers itself.
  if (address && is_bridge_address(*address)) {
    handle_bridge_request(request, *platform);
    return;
  }
  if (!address || address->host() != std::optional<std::string>("localhost") || !serves_pages_to(*platform, request)) {
    finish_not_found(request);
    return;
  }
  auto content = platform->context().assets.lookup(address->path());
  if (!content) {
    finish_not_found(request);
    return;
  }
  // Taken before the move below, which leaves content without its text.
  const gsize size = content->size();
  auto* owned = new std::string(std::move(*content));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  const std::string media_type(asset_media_type(address->path()));
  webkit_uri_scheme_response_set_content_type(response, media_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, GtkPlatform& platform) {
  // The platform travels as a bare pointer with no destroy callback, so it must outlive the
  // context's use of the scheme.
  webkit_web_context_register_uri_scheme(context, "sorv", serve_app_page, &platform, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "sorv");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "sorv");
}

}  // namespace sorv::gtk
