#pragma once
// Carrying work to the thread of the GLib main loop, where every GTK and
// WebKit call of the program happens.
#include <functional>
#include <future>

namespace sorv::gtk {

// Marks the calling thread as the main loop's thread.
void adopt_main_thread();
bool on_main_thread();

// Runs job on the main loop's thread: at once when called there, otherwise
// queued, in the order of the calls.
void on_main_loop(std::function<void()> job);

// Runs job on the main loop's thread and waits for its value. Called on that
// thread it simply runs the job.
template <class T>
T ask_main_loop(std::function<T()> job) {
  if (on_main_thread()) return job();
  std::promise<T> answer;
  auto future = answer.get_future();
  on_main_loop([&answer, &job] { answer.set_value(job()); });
  return future.get();
}

}  // namespace sorv::gtk
