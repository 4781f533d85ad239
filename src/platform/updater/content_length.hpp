#pragma once
// The package size that a response announces in its Content-Length header.
#include <cstdint>
#include <optional>
#include <string_view>

namespace sorv::updater {

// The header's value when it is a decimal number (an optional leading "+")
// that fits 64 bits; none for anything else, so a malformed header only
// hides the total and never fails the download.
std::optional<std::uint64_t> announced_total_size(std::optional<std::string_view> content_length);

}  // namespace sorv::updater
