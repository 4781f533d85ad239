#include "location/location_report.hpp"

#include <cmath>

#include "location/location_post.hpp"
#include "location/location_state.hpp"

namespace sorv {

double round_to_hundredths(double degrees) { return std::round(degrees * 100.0) / 100.0; }

void report_location(const AppHandle& app, const LocationReading& reading) {
  // Read once: this decides whether the result is posted, even if the
  // replay marks the page ready while the result is being stored.
  // No lock is held together with another, and none while posting.
  bool ready = *location_state::page_ready().lock();

  if (!reading) {
    *location_state::last_problem().lock() = reading.error();
    if (ready) post_location(app, problem_post(reading.error()));
    return;
  }

  DeviceLocation record{
      .latitude = round_to_hundredths(reading->latitude),
      .longitude = round_to_hundredths(reading->longitude),
  };
  location_state::last_problem().lock()->reset();
  *location_state::last_location().lock() = record;
  if (ready) post_device(app, record);
}

}  // namespace sorv
