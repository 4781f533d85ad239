/*
 * Serializes on one line, replacing invalid UTF-8 where the library's default would throw.
 */
#include "common/json_text.hpp"

namespace sorv {

std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string json_string(std::string_view text) { return json_text(Json(std::string(text))); }

}  // namespace sorv
