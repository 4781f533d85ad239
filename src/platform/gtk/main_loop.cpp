#include "platform/gtk/main_loop.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace sorv::gtk {

namespace {

std::atomic<std::thread::id> main_thread_id;

gboolean run_queued_jobs(gpointer) {
  main_loop_jobs().run_pending();
  return G_SOURCE_REMOVE;
}

// A source attached to the context always waits for the loop to dispatch
// it; g_main_context_invoke would run the job at once on the calling thread
// whenever no thread owns the context, before the loop runs and after it.
void schedule_run() {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_queued_jobs, nullptr, nullptr);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace

void adopt_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id.load(); }

EventLoopJobs& main_loop_jobs() {
  // Never destroyed: threads that outlive the loop may still post to it.
  static auto* jobs = new EventLoopJobs(schedule_run);
  return *jobs;
}

bool on_main_loop(EventLoopJob job) {
  if (on_main_thread()) {
    job();
    return true;
  }
  return main_loop_jobs().post(std::move(job));
}

void end_main_loop() { main_loop_jobs().end(); }

}  // namespace sorv::gtk
