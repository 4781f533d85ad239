#include "platform/geoclue/geoclue_position.hpp"

#include <geoclue.h>

#include <cstring>

namespace sorv {

namespace {

constexpr const char* access_denied_name = "org.freedesktop.DBus.Error.AccessDenied";

// The service answers a refused client (by its configuration or by the
// user's agent) with the bus's access-denied error.
bool is_refusal(const GError* error) {
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)) return true;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) return true;
  // A remote error whose domain this process never registered keeps only its name.
  gchar* remote_name = g_dbus_error_get_remote_error(error);
  bool refused = remote_name != nullptr && std::strcmp(remote_name, access_denied_name) == 0;
  g_free(remote_name);
  return refused;
}

// A main context of the read's own, the calling thread's default while the
// read runs: every reply and signal of the read is dispatched here, on the
// calling thread. The library's own blocking constructor is not used because
// it runs the process-wide default context, which the windows' event loop
// owns: it would wait on that loop and have the read's work done there.
class ReadContext {
 public:
  ReadContext() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    g_main_context_push_thread_default(context_);
  }
  ~ReadContext() {
    g_main_context_pop_thread_default(context_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  ReadContext(const ReadContext&) = delete;
  ReadContext& operator=(const ReadContext&) = delete;

  GMainLoop* loop() const { return loop_; }
  // Dispatches whatever has arrived, without waiting for more.
  void dispatch_pending() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
  }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
};

struct PendingClient {
  GMainLoop* loop;
  GClueSimple* simple = nullptr;
  GError* error = nullptr;
};

void on_client_ready(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingClient*>(data);
  pending->simple = gclue_simple_new_finish(result, &pending->error);
  g_main_loop_quit(pending->loop);
}

// Disposing the client stops it and cancels the calls it still has under
// way, whose callbacks the library then runs with the client as their data:
// so the client is disposed first and freed only once those callbacks have
// been dispatched, never before.
void release_client(ReadContext& context, GClueSimple* simple) {
  g_object_run_dispose(G_OBJECT(simple));
  context.dispatch_pending();
  g_object_unref(simple);
}

}  // namespace

std::expected<GeoPosition, GeoFailure> read_geoclue_position(const std::string& desktop_id) {
  ReadContext context;
  PendingClient pending{.loop = context.loop()};
  // Ready once the service has started the client and reported its first
  // position; no time limit, as long as the service takes.
  gclue_simple_new(desktop_id.c_str(), GCLUE_ACCURACY_LEVEL_EXACT, nullptr, on_client_ready, &pending);
  g_main_loop_run(context.loop());

  if (pending.simple == nullptr) {
    GeoFailure failure =
        pending.error != nullptr && is_refusal(pending.error) ? GeoFailure::denied : GeoFailure::unavailable;
    g_clear_error(&pending.error);
    return std::unexpected(failure);
  }
  std::expected<GeoPosition, GeoFailure> result = std::unexpected(GeoFailure::unavailable);
  if (GClueLocation* location = gclue_simple_get_location(pending.simple)) {
    result = GeoPosition{gclue_location_get_latitude(location), gclue_location_get_longitude(location)};
  }
  release_client(context, pending.simple);
  return result;
}

}  // namespace sorv
