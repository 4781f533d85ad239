#pragma once
// The body of a bridge call as the page posts it: the JSON text of the
// call's arguments, turned into the object that the command handler gets.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include <nlohmann/json.hpp>

namespace sorv {

// Every command's arguments are a few short texts, numbers and flags (the
// longest an address, which web servers cap at a few KiB); a body larger than
// this is refused unread, so that no call holds the event loop, which serves
// every other call, for more than a few milliseconds.
inline constexpr std::size_t argument_body_limit = std::size_t{256} << 10;

// The bridge's rejection of a body above argument_body_limit.
std::string arguments_too_large_text(std::string_view command);

// The arguments object, or the bridge's rejection naming the command. The
// page's JSON.stringify writes a lone surrogate of a string as a \uD8xx
// escape, which is no character: each becomes U+FFFD, as the web engine does
// when it encodes such a string itself.
Result<nlohmann::json> decode_argument_body(std::string_view body, std::string_view command);

}  // namespace sorv
