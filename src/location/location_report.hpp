#pragma once
#include "location/device_location.hpp"
#include "platform/app.hpp"

namespace sorv {

// Stores the result of one read and, once the page is ready, posts it. A
// failed read leaves the last good position in place.
void report_location(const AppHandle& app, const LocationReading& reading);

// Two decimals: the value times 100, to the nearest whole number with halves
// away from zero, divided by 100, all in double precision. So 1.005 gives 1.0
// (its product is 100.49999999999999) and -0.004 gives -0.0.
double round_to_hundredths(double degrees);

}  // namespace sorv
