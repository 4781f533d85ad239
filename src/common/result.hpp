#pragma once
// Errors are values: a short English text that a caller can show or pass on.
#include <expected>
#include <string>

namespace sorv {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace sorv
