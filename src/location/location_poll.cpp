#include "location/location_poll.hpp"

#include <cstdint>

#include "location/location_read.hpp"
#include "location/location_report.hpp"
#include "platform/threads.hpp"

namespace sorv {

void sleep_whole_seconds(std::chrono::seconds pause) {
  sleep_thread(static_cast<std::uint64_t>(pause.count()), 0);
}

void start_location_thread(const AppHandle& app) {
  // Every read blocks for as long as the location service takes, so it gets
  // a thread of its own: neither the event loop nor a task worker waits on it.
  start_os_thread([app] { poll_location(app); });
}

void poll_location(const AppHandle& app, const PollSchedule& schedule) {
  Platform& platform = app->platform();
  for (std::size_t done = 0; !schedule.reads || done < *schedule.reads; ++done) {
    LocationReading reading = read_location(platform);
    bool denied = !reading && reading.error() == denied_problem;
    std::chrono::seconds pause = denied ? schedule.after_denied : schedule.otherwise;
    report_location(app, reading);
    schedule.wait(pause);
  }
}

}  // namespace sorv
