#pragma once
// Hands a location result to the office page in web view "main", whose
// script sends it to the engine's /api/location and then tells the page.
#include <string>

#include "common/json_text.hpp"
#include "location/device_location.hpp"
#include "platform/app.hpp"

namespace sorv {

// {"device": {...}} with the record's coordinates, and its name and detail
// only when it has them.
void post_device(const AppHandle& app, const DeviceLocation& location);

// Runs the posting script in web view "main", without waiting for it. Without
// that web view nothing is posted and nothing is retried.
void post_location(const AppHandle& app, const Json& body);

// {"deviceProblem": problem}
Json problem_post(LocationProblem problem);

// The one-line script that POSTs the compact JSON text of body. The engine's
// answer, whatever its status, is announced with the DOM event
// "sorv-device-location"; a request that gets no answer is dropped silently.
std::string location_post_script(const Json& body);

}  // namespace sorv
