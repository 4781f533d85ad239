// The command bridge: judges each call by the calling web view's label and
// the calling frame's origin as the web engine reports them, then hands it to
// the program's command handler or carries out a window operation itself.
#include "platform/gtk/bridge.hpp"

#include <libsoup/soup.h>

#include <atomic>
#include <string>

#include "common/json_text.hpp"
#include "config/acl_admission.hpp"
#include "platform/argument_body.hpp"
#include "platform/command_arguments.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/main_loop.hpp"

namespace sorv::gtk {

namespace {

// Tested before the general "plugin:" refusal in handle_bridge_request, which would otherwise
// catch window operations as well. "plugin:window|close" leaves the operation "close".
constexpr std::string_view window_operation_prefix = "plugin:window|";

// Answers the page once, on the main loop, with {"ok": value} or {"error": text}.
class RequestAnswer final : public Answer {
 public:
  // Takes a reference of its own, since the command may answer long after the scheme callback has
  // returned.
  RequestAnswer(WebKitURISchemeRequest* request, std::string origin)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), origin_(std::move(origin)) {}
  // Runs when the last holder lets the answer go. A command that never answered still gets an
  // error sent, so the page's promise does not hang. The job captures a copy of the pointer, not
  // this object, which is gone by the time the job runs.
  ~RequestAnswer() override {
    if (!answered_.exchange(true)) send(Json{{"error", "the command gave no answer"}});
    on_main_loop([request = request_] { g_object_unref(request); });
  }

  // exchange returns the old value: the first of resolve, reject and the destructor sees false and
  // sends, and later ones see true and are dropped.
  void resolve(const Json& value) override {
    if (!answered_.exchange(true)) send(Json{{"ok", value}});
  }
  void reject(const std::string& message) override {
    if (!answered_.exchange(true)) send(Json{{"error", message}});
  }

 private:
  // The job carries its own request reference, origin and text, so it may run after this object is
  // destroyed.
  void send(const Json& answer) {
    on_main_loop([request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request_)), origin = origin_,
                  text = json_text(answer)] {
      // The stream reads from this heap copy, which the free function deletes with the last
      // reference to the bytes; the job's own text ends with the job.
      auto* owned = new std::string(text);
      GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                 [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
      GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
      g_bytes_unref(bytes);
      WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
      g_object_unref(stream);
      webkit_uri_scheme_response_set_content_type(response, "application/json");
      // Errors go out with status 200 too: the page's script tells them apart by the "error" key
      // in the body.
      webkit_uri_scheme_response_set_status(response, 200, "OK");
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      // The bridge is another origin than the calling page, so without this header the engine
      // would keep the answer from the script.
      if (!origin.empty()) soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
      soup_message_headers_append(headers, "Cache-Control", "no-store");
      // The response takes over the headers, which is why they are not freed here.
      webkit_uri_scheme_response_set_http_headers(response, headers);
      webkit_uri_scheme_request_finish_with_response(request, response);
      g_object_unref(response);
      g_object_unref(request);
    });
  }

  WebKitURISchemeRequest* request_;
  std::string origin_;
  std::atomic<bool> answered_ = false;
};

// Undoes the script's encodeURIComponent: "plugin%3Awindow%7Cclose" becomes "plugin:window|close".
// A malformed escape or an encoded zero byte gives an empty string.
std::string percent_decoded(std::string_view text) {
  gchar* decoded = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
  if (decoded == nullptr) return {};
  std::string result(decoded);
  g_free(decoded);
  return result;
}

// The body, read no further than one byte past the bridge's limit: what lies
// beyond is refused unread.
std::string request_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char buffer[16384];
  // A body of exactly the limit leads to one more read, so that a longer one shows by its size. 0
  // means the end and -1 a failed read; both end the loop with what has arrived.
  while (body.size() <= argument_body_limit) {
    gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) break;
    body.append(buffer, static_cast<std::size_t>(got));
  }
  g_object_unref(stream);
  return body;
}

}  // namespace

void handle_bridge_request(WebKitURISchemeRequest* request, GtkPlatform& platform) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin_header = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const std::string origin = origin_header != nullptr ? origin_header : "";
  auto answer = std::make_shared<RequestAnswer>(request, origin);

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") {
    answer->reject("the bridge takes POST requests only");
    return;
  }
  const WebViewRecord* caller = platform.record_of(webkit_uri_scheme_request_get_web_view(request));
  if (caller == nullptr) {
    answer->reject("the calling web view is not the program's");
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(request);
  const std::string command = percent_decoded(std::string_view(path).substr(path.starts_with('/') ? 1 : 0));

  if (!platform.admits(command, caller->label, caller->window_label, origin)) {
    answer->reject(acl::refusal_text(command));
    return;
  }
  // The body is read only now, after admission, so a refused caller costs no reading or decoding.
  auto decoded = decode_argument_body(request_body(request), command);
  if (!decoded) {
    answer->reject(decoded.error());
    return;
  }
  Json arguments = std::move(*decoded);
  if (command.starts_with(window_operation_prefix)) {
    platform.window_operation(caller->window_label, command.substr(window_operation_prefix.size()), arguments, answer);
    return;
  }
  if (command.starts_with("plugin:")) {
    answer->reject(command_not_found_text(command));
    return;
  }
  platform.dispatch_command(CommandCall{command, std::move(arguments), caller->label, nullptr, answer});
}

}  // namespace sorv::gtk
