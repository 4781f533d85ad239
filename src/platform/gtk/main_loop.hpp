#pragma once
// Carrying work to the thread of the GLib main loop, where every GTK and
// WebKit call of the program happens. A job handed over from another thread
// always waits in the queue for the loop, never runs on the thread that
// handed it over; once the loop has ended, jobs are refused and waiters
// fail (platform/event_loop_jobs.hpp).
#include "platform/event_loop_jobs.hpp"

namespace sorv::gtk {

// Marks the calling thread as the main loop's thread.
void adopt_main_thread();
bool on_main_thread();

// The queue of jobs for the main loop.
EventLoopJobs& main_loop_jobs();

// Runs job on the main loop's thread: at once when called there (also after
// the loop has ended: the toolkit is still in place on that thread),
// otherwise queued, in the order of the calls, and then true means queued.
// False: the loop has ended and the job was dropped unrun, on the calling
// thread, so a job must not hold what only the main loop may release.
bool on_main_loop(EventLoopJob job);

// Runs job on the main loop's thread and waits for its value; called on
// that thread it simply runs the job. A failure when the loop ends first.
template <class T>
T ask_main_loop(std::move_only_function<T()> job) {
  if (on_main_thread()) return job();
  return main_loop_jobs().ask<T>(std::move(job));
}

// Called on the main loop's thread once the loop has returned.
void end_main_loop();

}  // namespace sorv::gtk
