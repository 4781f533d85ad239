#pragma once
// How an HTTP status is shown in failure texts: "404 Not Found".
#include <string>
#include <string_view>

namespace sorv::updater {

// The code with its standard reason phrase; for a code without one, the
// phrase the server sent (HTTP/2 sends none).
std::string http_status_text(long status, std::string_view sent_reason_phrase);

}  // namespace sorv::updater
