#pragma once
// JSON as the program writes it: compact, object keys in sorted order,
// strings with the standard escaping (quotation mark, backslash and the
// characters below U+0020) and everything else as it is.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sorv {

using Json = nlohmann::json;  // std::map objects: keys come out sorted

// Invalid UTF-8 inside strings is written as U+FFFD.
std::string json_text(const Json& value);
std::string json_string(std::string_view text);

}  // namespace sorv
