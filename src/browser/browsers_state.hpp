#pragma once
// The browser panel's tables: one record per open tab, one per project that
// has had a tab number handed out in this run.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/locked.hpp"

namespace sorv {

struct BrowserTab {
  std::string url;
  std::string title;
  bool loading = false;
};

struct BrowserProject {
  std::vector<std::uint32_t> order;
  std::optional<std::uint32_t> active;
  std::uint32_t last_id = 0;
};

struct BrowserTables {
  std::unordered_map<std::string, BrowserTab> tab_table;          // by tab label
  std::unordered_map<std::string, BrowserProject> project_table;  // by project key
};

struct Browsers {
  Locked<BrowserTables> tables;
};

}  // namespace sorv
