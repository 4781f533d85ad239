#pragma once
// The poller: one thread for the whole run that reads the device's position
// at once and then after every pause, and reports each result.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "platform/app.hpp"

namespace sorv {

// Blocks the calling thread for the pause.
void sleep_whole_seconds(std::chrono::seconds pause);

// The shipped program uses the defaults; tests replace the waiting and bound
// the number of reads.
struct PollSchedule {
  // A refused access is asked again soon, since the user may just have
  // allowed it; everything else (a position included) every fifteen minutes.
  std::chrono::seconds after_denied{60};
  std::chrono::seconds otherwise{900};
  // Waits out one pause, counted from the end of the previous report.
  std::function<void(std::chrono::seconds)> wait = sleep_whole_seconds;
  // None: reads for as long as the process runs.
  std::optional<std::size_t> reads;
};

// Starts the poller on a detached thread of its own, with its own copy of the
// application handle; a thread that cannot be started ends the program.
void start_location_thread(const AppHandle& app);

// The poller thread's body: read, report, pause, again. Returns only when
// schedule.reads bounds it.
void poll_location(const AppHandle& app, const PollSchedule& schedule = {});

}  // namespace sorv
