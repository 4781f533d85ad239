#pragma once
// Handing out tab numbers: per project they rise from 1 and are never handed
// out twice in a run, so a closed tab's number never names another tab.
#include <cstdint>
#include <optional>
#include <string>

#include "browser/browsers_state.hpp"

namespace sorv {

// With the Browsers lock held (the tables come from its guard): makes the
// project's entry if it has none, takes the next number, puts it right behind
// `after` when the project's list holds that number (else at the end) and
// makes it the project's active tab.
std::uint32_t allocate_tab_id(BrowserTables& tables, const std::string& key, std::optional<std::uint32_t> after);

// The same, taking and releasing the lock itself.
std::uint32_t new_tab_after(Browsers& browsers, const std::string& key, std::optional<std::uint32_t> after);

}  // namespace sorv
