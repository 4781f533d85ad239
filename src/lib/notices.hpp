#pragma once
#include <chrono>
#include <string_view>

#include "platform/app.hpp"

namespace sorv {

inline constexpr std::string_view welcome_title = "SORV Office notifications are on";
inline constexpr std::string_view welcome_body =
    "You'll hear here when a run needs your permission or finishes, while the office is in the background.";
inline constexpr std::string_view welcome_marker_name = "welcomed-notifications";

// A notice line's text from the engine: unless window "main" has the focus, a
// notice with a string title and body becomes a desktop notification, and one
// whose open object names root and agent becomes the last notice.
void handle_notice(const AppHandle& app, std::string_view notice_text);

// A window of the program gained the focus: a last notice at most 60 s old is
// handed to the office page. The notice is used up either way.
void open_last_notice(const AppHandle& app);
void open_last_notice(const AppHandle& app, std::chrono::steady_clock::time_point now);

// Shown once per user, the first time the office comes up.
void welcome_notification(const AppHandle& app);

}  // namespace sorv
