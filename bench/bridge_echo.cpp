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
// started and its office address loaded as bench/minimal_webview.cpp does.
// SIGTERM ends the program; closing the engine's standard input then ends
// the engine.
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/gtk/bridge_script.hpp"

namespace {

constexpr std::string_view office_marker = "SORV office \xE2\x86\x92 ";
constexpr std::string_view empty_answer = R"({"ok":null})";
constexpr int window_width = 1360;
constexpr int window_height = 860;

struct Shell {
  WebKitWebView* view = nullptr;
  GIOChannel* engine_output = nullptr;
  int engine_input = -1;
  bool office_loaded = false;
};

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

// Reads the engine's output line by line; the first office announcement is
// loaded, everything else is only drained so that the engine never blocks.
gboolean on_engine_output(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  for (;;) {
    gchar* line = nullptr;
    gsize length = 0;
    GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
    if (status != G_IO_STATUS_NORMAL) {
      g_free(line);
      return G_SOURCE_REMOVE;
    }
    std::string_view text(line, length);
    const std::size_t marker_at = text.find(office_marker);
    if (!shell->office_loaded && marker_at != std::string_view::npos) {
      std::string address(text.substr(marker_at + office_marker.size()));
      g_strstrip(address.data());
      address.resize(std::char_traits<char>::length(address.c_str()));
      webkit_web_view_load_uri(shell->view, address.c_str());
      shell->office_loaded = true;
    }
    g_free(line);
  }
}

void on_engine_exit(GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }

bool start_engine(const std::string& folder, Shell& shell) {
  const std::string node = folder + "/sorv-node";
  const std::string script = folder + "/engine/dist/cli.js";
  gchar* argv[] = {const_cast<gchar*>(node.c_str()), const_cast<gchar*>(script.c_str()),
                   const_cast<gchar*>("dashboard"), const_cast<gchar*>("--port"), const_cast<gchar*>("0"),
                   nullptr};
  gchar** envp = g_get_environ();
  envp = g_environ_setenv(envp, "SORV_EXIT_WITH_STDIN", "1", TRUE);
  envp = g_environ_setenv(envp, "SORV_DESKTOP", "1", TRUE);

  GPid pid = 0;
  int output = -1;
  GError* error = nullptr;
  const gboolean started =
      g_spawn_async_with_pipes(g_get_home_dir(), argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                               &shell.engine_input, &output, nullptr, &error);
  g_strfreev(envp);
  if (!started) {
    std::fprintf(stderr, "bridge_echo: the engine did not start: %s\n", error->message);
    g_error_free(error);
    return false;
  }
  g_child_watch_add(pid, on_engine_exit, nullptr);
  g_unix_set_fd_nonblocking(output, TRUE, nullptr);
  shell.engine_output = g_io_channel_unix_new(output);
  g_io_channel_set_close_on_unref(shell.engine_output, TRUE);
  g_io_channel_set_encoding(shell.engine_output, nullptr, nullptr);
  g_io_add_watch(shell.engine_output, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_engine_output,
                 &shell);
  return true;
}

gboolean on_terminate(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bridge_echo <build folder>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  Shell shell;

  WebKitWebContext* context = webkit_web_context_get_default();
  // As in the real program: the sandbox is chosen before the first web process starts.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  register_echo_scheme(context);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bridge echo");
  gtk_window_set_default_size(GTK_WINDOW(window), window_width, window_height);
  shell.view = make_view(context);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, on_terminate, nullptr);
  gtk_widget_show_all(window);

  if (!start_engine(argv[1], shell)) return 1;
  gtk_main();

  // The engine ends by itself once its standard input closes.
  if (shell.engine_input >= 0) g_close(shell.engine_input, nullptr);
  if (shell.engine_output != nullptr) g_io_channel_unref(shell.engine_output);
  return 0;
}
