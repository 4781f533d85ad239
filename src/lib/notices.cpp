/*
 * Turns engine notices into desktop notifications and carries the target of the latest one to the
 * office page. handle_notice stores the target in LastNotice, and open_last_notice takes it out
 * when a window gains the focus. The welcome notification is separate and relies on a marker file
 * to remember that it was shown.
 */
#include "lib/notices.hpp"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/json_text.hpp"
#include "lib/last_notice.hpp"

namespace sorv {

namespace {

constexpr auto notice_lifetime = std::chrono::seconds(60);

bool main_window_has_focus(Platform& platform) {
  if (!platform.window_exists("main")) return false;
  auto focused = platform.window_has_focus("main");
  return focused && *focused;
}

// Null for a non-object, a missing key or a value of another type. The pointer leads into the
// object and must not outlive it.
const std::string* string_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

}  // namespace

void handle_notice(const AppHandle& app, std::string_view notice_text) {
  Platform& platform = app->platform();
  if (main_window_has_focus(platform)) return;
  // With exceptions turned off, malformed text gives a discarded value instead of a throw.
  Json notice = Json::parse(notice_text, nullptr, false);
  if (notice.is_discarded()) return;
  const std::string* title = string_member(notice, "title");
  const std::string* body = string_member(notice, "body");
  if (title == nullptr || body == nullptr) return;
  (void)platform.show_notification({*title, *body});

  // The notification is already out; a return from here on only leaves the previously stored
  // target, with its old arrival time, in place.
  if (!notice.is_object() || !notice.contains("open")) return;
  const Json& open = notice["open"];
  const std::string* root = string_member(open, "root");
  const std::string* agent = string_member(open, "agent");
  if (root == nullptr || agent == nullptr) return;
  // This text is later placed in a script, so it is rebuilt from the two strings alone, without
  // other members of the open object.
  std::string target = json_text(Json{{"agent", *agent}, {"root", *root}});
  auto last = app->state<LastNotice>().notice.lock();
  *last = StoredNotice{std::chrono::steady_clock::now(), std::move(target)};
}

void open_last_notice(const AppHandle& app) { open_last_notice(app, std::chrono::steady_clock::now()); }

void open_last_notice(const AppHandle& app, std::chrono::steady_clock::time_point now) {
  std::optional<StoredNotice> notice;
  {
    auto last = app->state<LastNotice>().notice.lock();
    // Taking the notice under the lock gives it to one caller only; the script runs after the lock
    // is released.
    notice = std::exchange(*last, std::nullopt);
  }
  if (!notice || now - notice->arrived > notice_lifetime) return;
  Platform& platform = app->platform();
  if (!platform.webview_exists("main")) return;
  (void)platform.run_script("main", "window.sorvOpen && window.sorvOpen(" + notice->open_target + ")");
}

void welcome_notification(const AppHandle& app) {
  Platform& platform = app->platform();
  auto folder = platform.app_data_folder();
  if (!folder) return;
  const auto marker = *folder / welcome_marker_name;
  std::error_code error;
  // A status that cannot be read counts as no marker, so the welcome is shown.
  if (std::filesystem::exists(std::filesystem::status(marker, error))) return;
  // The marker is written only after this succeeds, so a failed notification is tried again on the
  // next call.
  if (!platform.show_notification({std::string(welcome_title), std::string(welcome_body)})) return;
  std::filesystem::create_directories(*folder, error);
  if (error) return;
  std::ofstream(marker, std::ios::binary | std::ios::trunc);
}

}  // namespace sorv
