#include "location/location_post.hpp"

#include <string_view>

namespace sorv {

namespace {

constexpr std::string_view script_head =
    "void fetch('/api/location', { method: 'POST', headers: { 'content-type': 'application/json' }, body: ";
constexpr std::string_view script_tail =
    " }).then(function() { window.dispatchEvent(new CustomEvent('sorv-device-location')); })"
    ".catch(function() {});";

}  // namespace

Json problem_post(LocationProblem problem) {
  Json body = Json::object();
  body["deviceProblem"] = std::string(problem);
  return body;
}

void post_device(const AppHandle& app, const DeviceLocation& location) {
  // The reader lets no coordinate through that is not finite, which JSON
  // would have to write as null.
  Json device = Json::object();
  device["latitude"] = location.latitude;
  device["longitude"] = location.longitude;
  if (!location.name.empty()) device["name"] = location.name;
  if (location.detail) device["detail"] = *location.detail;
  Json body = Json::object();
  body["device"] = std::move(device);
  post_location(app, body);
}

std::string location_post_script(const Json& body) {
  // The page receives the JSON text as a string literal, so the request's
  // body is exactly that text. json_text writes numbers in their shortest
  // round-trip form with whole values keeping ".0" (90.0, -0.0), and cannot
  // fail: text that is not UTF-8 is replaced, not refused.
  std::string script(script_head);
  script += json_string(json_text(body));
  script += script_tail;
  return script;
}

void post_location(const AppHandle& app, const Json& body) {
  Platform& platform = app->platform();
  if (!platform.webview_exists("main")) return;
  // The page may be gone or elsewhere by now; nothing would be gained by
  // knowing that the evaluation failed.
  (void)platform.run_script("main", location_post_script(body));
}

}  // namespace sorv
