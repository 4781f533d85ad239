#pragma once
// The arguments of each page command, taken out of a call by key in the
// order of the command table; the first missing or ill-typed one ends the
// call with the bridge's error naming its key and the command.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/bridge.hpp"
#include "common/result.hpp"

namespace sorv {

struct Bounds {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

struct BrowserGoRequest {
  std::string project;
  std::string to;
};
struct BrowserShowRequest {
  std::string project;
  std::optional<std::uint32_t> tab;
  std::optional<bool> new_tab;
  std::optional<std::string> url;
  Bounds bounds;
};
struct BrowserTabsRequest {
  std::string project;
};
struct BrowserBoundsRequest {
  std::string project;
  Bounds bounds;
};
struct BrowserCloseTabRequest {
  std::string project;
  std::uint32_t tab = 0;
};
struct BrowserCookiesRequest {
  std::string project;
  std::string url;
};
struct BrowserForgetRequest {
  std::string project;
  std::string host;
};
struct BrowserSnapshotRequest {
  std::string project;
};

Result<BrowserGoRequest> read_browser_go(const CommandCall& call);
Result<BrowserShowRequest> read_browser_show(const CommandCall& call);
Result<BrowserTabsRequest> read_browser_tabs(const CommandCall& call);
Result<BrowserBoundsRequest> read_browser_bounds(const CommandCall& call);
Result<BrowserCloseTabRequest> read_browser_close_tab(const CommandCall& call);
Result<BrowserCookiesRequest> read_browser_cookies(const CommandCall& call);
Result<BrowserForgetRequest> read_browser_forget(const CommandCall& call);
Result<BrowserSnapshotRequest> read_browser_snapshot(const CommandCall& call);

}  // namespace sorv
