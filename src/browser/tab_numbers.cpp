/*
 * Numbers come from a per-project counter that only rises, and each new number goes into the
 * project's order list and becomes active under one hold of the lock.
 */
#include "browser/tab_numbers.hpp"

#include <algorithm>

namespace sorv {

std::uint32_t allocate_tab_id(BrowserTables& tables, const std::string& key, std::optional<std::uint32_t> after) {
  BrowserProject& project = tables.project_table[key];
  const std::uint32_t tab = ++project.last_id;
  auto& order = project.order;
  auto behind = after ? std::find(order.begin(), order.end(), *after) : order.end();
  if (behind != order.end()) {
    // With order 1, 2, 3 and `after` 1, the new tab 4 gives 1, 4, 2, 3.
    order.insert(behind + 1, tab);
  } else {
    order.push_back(tab);
  }
  project.active = tab;
  return tab;
}

std::uint32_t new_tab_after(Browsers& browsers, const std::string& key, std::optional<std::uint32_t> after) {
  auto tables = browsers.tables.lock();
  return allocate_tab_id(*tables, key, after);
}

}  // namespace sorv
