#include "lib/engine_stop.hpp"

#include <chrono>

#include "platform/threads.hpp"

namespace sorv {

void stop_engine(ChildProcess child) {
  const std::uint32_t pid = child.pid();
  { ChildProcess released = std::move(child); }
  const auto began = std::chrono::steady_clock::now();
  for (;;) {
    auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    if (waited.count() >= 3) break;
    auto running = process_is_running(pid);
    // A probe that cannot run counts as the engine having gone.
    if (!running || !*running) return;
    sleep_thread(0, 100'000'000);
  }
  (void)kill_process(pid);
}

}  // namespace sorv
