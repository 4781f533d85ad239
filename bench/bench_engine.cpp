#include "bench_engine.hpp"

#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace sorv::bench {
namespace {

constexpr std::string_view office_marker = "SORV office \xE2\x86\x92 ";
constexpr int window_width = 1360;
constexpr int window_height = 860;

// A null channel and a descriptor of -1 mean that no engine is attached, which the clean-up in
// run_office_window tests. The output watch keeps a plain pointer to this struct, so it must not
// move or end while the main loop runs.
struct Shell {
  WebKitWebView* view = nullptr;
  GIOChannel* engine_output = nullptr;
  int engine_input = -1;
  bool office_loaded = false;
};

// Reads the engine's output line by line; the first office announcement is
// loaded, everything else is only drained so that the engine never blocks.
gboolean on_engine_output(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  for (;;) {
    gchar* line = nullptr;
    gsize length = 0;
    GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    // The pipe is non-blocking, so AGAIN means that it is empty for now and the watch waits for
    // more. End of file or an error falls to the next test and drops the watch.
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

Status start_engine(const std::string& folder, Shell& shell) {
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
    std::string reason = std::string("the engine did not start: ") + error->message;
    g_error_free(error);
    return failure(std::move(reason));
  }
  g_child_watch_add(pid, on_engine_exit, nullptr);
  // on_engine_output reads until the pipe runs dry; on a blocking descriptor its last read would
  // hang the main loop, and the window with it.
  g_unix_set_fd_nonblocking(output, TRUE, nullptr);
  shell.engine_output = g_io_channel_unix_new(output);
  g_io_channel_set_close_on_unref(shell.engine_output, TRUE);
  // No encoding means raw bytes. With the default of UTF-8, a malformed sequence would make the
  // read fail and end the watch.
  g_io_channel_set_encoding(shell.engine_output, nullptr, nullptr);
  g_io_add_watch(shell.engine_output, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_engine_output,
                 &shell);
  return {};
}

// GLib calls this from the main loop and not from within the signal handler, so it may call into
// GTK.
gboolean on_terminate(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int run_office_window(int argc, char** argv, const OfficeWindow& window) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <build folder>\n", window.program_name);
    return 2;
  }
  gtk_init(&argc, &argv);
  Shell shell;

  WebKitWebContext* context = webkit_web_context_get_default();
  // As in the real program: the sandbox is chosen before the first web process starts.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  if (window.prepare_context != nullptr) window.prepare_context(context);

  GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(toplevel), window.title);
  gtk_window_set_default_size(GTK_WINDOW(toplevel), window_width, window_height);
  shell.view = window.make_view != nullptr ? window.make_view(context)
                                           : WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(shell.view));
  g_signal_connect(toplevel, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, on_terminate, nullptr);
  gtk_widget_show_all(toplevel);

  if (auto started = start_engine(argv[1], shell); !started) {
    std::fprintf(stderr, "%s: %s\n", window.program_name, started.error().c_str());
    return 1;
  }
  gtk_main();

  // The engine ends by itself once its standard input closes.
  if (shell.engine_input >= 0) g_close(shell.engine_input, nullptr);
  if (shell.engine_output != nullptr) g_io_channel_unref(shell.engine_output);
  return 0;
}

}  // namespace sorv::bench
