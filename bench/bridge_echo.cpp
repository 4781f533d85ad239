// The bridge's transport with nothing behind it: one window, one sandboxed
// web view carrying the program's injected bridge script, and the "sorv"
// scheme registered as the program registers it, whose handler answers every
// call at once with {"ok":null}. The bridge benchmark runs this beside the
// real program, so the difference between the two round trips is what the
// program's own handling of a call (admission, routing, the command) costs.
//
//   bridge_echo <build folder>
//
// The build folder holds sorv-node and engine/dist/cli.js; the demo engine is
// started and its office address loaded by bench/bench_engine.cpp, the same
// start as minimal_webview's. SIGTERM ends the program; closing the engine's
// standard input then ends the engine.
#include <libsoup/soup.h>

#include <string>
#include <string_view>

#include "bench_engine.hpp"
#include "platform/gtk/bridge_script.hpp"

namespace {

constexpr std::string_view empty_answer = R"({"ok":null})";

// Builds the answer with the same calls as the program's bridge, so that
// both pay the same for the response itself.
void answer_empty(WebKitURISchemeRequest* request, gpointer) {
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin =
      request_headers != nullptr ? soup_message_headers_get_one(request_headers, "Origin") : nullptr;

  auto* owned = new std::string(empty_answer);
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(empty_answer.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (origin != nullptr && *origin != '\0') soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void register_echo_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, "sorv", answer_empty, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "sorv");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "sorv");
}

WebKitWebView* make_view(WebKitWebContext* context) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string source(sorv::gtk::bridge_script);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  return sorv::bench::run_office_window(argc, argv,
                                        {.program_name = "bridge_echo",
                                         .title = "bridge echo",
                                         .prepare_context = register_echo_scheme,
                                         .make_view = make_view});
}
