/*
 * Turns the named arguments of a page command into a typed request struct. Each reader fills a
 * local request field by field and returns it only when all reads have succeeded, so a caller gets
 * either a complete request or an error. Nothing is carried out here: the command router passes
 * these readers to its run_command, which hands the finished request to the command's body.
 */
#include "lib/command_requests.hpp"

#include "platform/command_arguments.hpp"

namespace sorv {

namespace {

// Shared by the show and bounds commands. The four numbers are looked up directly in the call,
// beside "project", not inside a nested object.
Result<Bounds> read_bounds(const CommandCall& call) {
  Bounds bounds;
  SORV_TRY_ASSIGN(bounds.x, number_argument(call, "x"));
  SORV_TRY_ASSIGN(bounds.y, number_argument(call, "y"));
  SORV_TRY_ASSIGN(bounds.w, number_argument(call, "w"));
  SORV_TRY_ASSIGN(bounds.h, number_argument(call, "h"));
  return bounds;
}

}  // namespace

Result<BrowserGoRequest> read_browser_go(const CommandCall& call) {
  BrowserGoRequest request;
  SORV_TRY_ASSIGN(request.project, text_argument(call, "project"));
  SORV_TRY_ASSIGN(request.to, text_argument(call, "to"));
  return request;
}

Result<BrowserShowRequest> read_browser_show(const CommandCall& call) {
  BrowserShowRequest request;
  SORV_TRY_ASSIGN(request.project, text_argument(call, "project"));
  // Optional here, whereas read_browser_close_tab requires it.
  SORV_TRY_ASSIGN(request.tab, optional_u32_argument(call, "tab"));
  // The key is in camel case on the page's side, so it differs from the field's name.
  SORV_TRY_ASSIGN(request.new_tab, optional_bool_argument(call, "newTab"));
  SORV_TRY_ASSIGN(request.url, optional_text_argument(call, "url"));
  // Read last, so a bad "url" is reported before a bad "x".
  SORV_TRY_ASSIGN(request.bounds, read_bounds(call));
  return request;
}

Result<BrowserTabsRequest> read_browser_tabs(const CommandCall& call) {
  BrowserTabsRequest request;
  SORV_TRY_ASSIGN(request.project, text_argument(call, "project"));
  return request;
}

Result<BrowserBoundsRequest> read_browser_bounds(const CommandCall& call) {
  BrowserBoundsRequest request;
  SORV_TRY_ASSIGN(request.project, text_argument(call, "project"));
  SORV_TRY_ASSIGN(request.bounds, read_bounds(call));
  return request;
}

Result<BrowserCloseTabRequest> read_browser_close_tab(const CommandCall& call) {
  BrowserCloseTabRequest request;
  SORV_TRY_ASSIGN(request.project, text_argument(call, "project"));
  SORV_TRY_ASSIGN(request.tab, u32_argument(call, "tab"));
  return request;
}

Result<BrowserCookiesRequest> read_browser_cookies(const CommandCall& call) {
  BrowserCookiesRequest request;
  SORV_TRY_ASSIGN(request.project, text_argument(call, "project"));
  SORV_TRY_ASSIGN(request.url, text_argument(call, "url"));
  return request;
}

Result<BrowserForgetRequest> read_browser_forget(const CommandCall& call) {
  BrowserForgetRequest request;
  SORV_TRY_ASSIGN(request.project, text_argument(call, "project"));
  SORV_TRY_ASSIGN(request.host, text_argument(call, "host"));
  return request;
}

Result<BrowserSnapshotRequest> read_browser_snapshot(const CommandCall& call) {
  BrowserSnapshotRequest request;
  SORV_TRY_ASSIGN(request.project, text_argument(call, "project"));
  return request;
}

}  // namespace sorv
