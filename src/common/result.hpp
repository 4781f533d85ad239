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

// Assigns the value of a Result to target, or returns its error from the
// calling function.
#define SORV_TRY_ASSIGN(target, expression)                                     \
  do {                                                                          \
    auto sorv_try_result_ = (expression);                                       \
    if (!sorv_try_result_) return std::unexpected(std::move(sorv_try_result_.error())); \
    target = std::move(*sorv_try_result_);                                      \
  } while (false)
