#pragma once
// The managed states of the engine's supervision.
#include <memory>
#include <optional>

#include "common/locked.hpp"
#include "common/url.hpp"
#include "platform/child_process.hpp"

namespace sorv {

// The running engine child, or none. Stored by the engine's start, taken out
// at exit.
struct Engine {
  Locked<std::optional<ChildProcess>> child;
};

// The office address, none until the engine announces it. The navigation
// filter of window "main" holds a handle of its own to the same value.
struct OfficeUrl {
  std::shared_ptr<Locked<std::optional<Url>>> address = std::make_shared<Locked<std::optional<Url>>>();
};

}  // namespace sorv
