#pragma once
#include <memory>
#include <optional>

#include "common/locked.hpp"
#include "common/url.hpp"
#include "platform/platform.hpp"

namespace sorv {

// The navigation policy of window "main": the program's own pages, and once
// the engine has announced it the office's scheme, host and port. Refused
// addresses that a desktop program can open (http, https, mailto,
// ms-settings) are handed to it; every other refusal is silent.
bool filter_navigation(const Url& address, Locked<std::optional<Url>>& office_url, Platform& platform);

}  // namespace sorv
