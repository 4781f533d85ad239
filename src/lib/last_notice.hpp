#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "common/locked.hpp"

namespace sorv {

// The open target of the last notice that named one, with its arrival time.
struct StoredNotice {
  std::chrono::steady_clock::time_point arrived;
  std::string open_target;
};

struct LastNotice {
  Locked<std::optional<StoredNotice>> notice;
};

}  // namespace sorv
