#pragma once
#include <string>
#include <string_view>

#include "platform/app.hpp"

namespace sorv {

inline constexpr std::string_view title_could_not_start = "The office could not start.";
inline constexpr std::string_view title_stopped = "The office stopped. Quit and open the app again.";

// The script that replaces the body of whatever page window "main" shows
// with a heading and a preformatted block.
std::string failure_page_script(std::string_view title, std::string_view details);

// Shows the failure page in window "main"; without that web view, nothing.
void show_failure_page(const AppHandle& app, std::string_view title, std::string_view details);

// Body of the thread started when the engine cannot be started: 0.8 s later
// the failure page tells why.
void notice_start_failure(const AppHandle& app, const std::string& error);

}  // namespace sorv
