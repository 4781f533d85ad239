#include "platform/gtk/main_loop.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace sorv::gtk {

namespace {

std::atomic<std::thread::id> main_thread_id;

gboolean run_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void adopt_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id.load(); }

void on_main_loop(std::function<void()> job) {
  if (on_main_thread()) {
    job();
    return;
  }
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)),
                             free_job);
}

}  // namespace sorv::gtk
