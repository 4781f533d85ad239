#include "location/location_state.hpp"

namespace sorv::location_state {

namespace {

// Built before main runs, so before any thread can reach them.
Locked<bool> page_ready_value{false};
Locked<std::optional<DeviceLocation>> last_location_value;
Locked<std::optional<LocationProblem>> last_problem_value;

}  // namespace

Locked<bool>& page_ready() { return page_ready_value; }
Locked<std::optional<DeviceLocation>>& last_location() { return last_location_value; }
Locked<std::optional<LocationProblem>>& last_problem() { return last_problem_value; }

}  // namespace sorv::location_state
