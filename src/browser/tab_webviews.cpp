/*
 * Builds tab web views and popup windows and routes their events back. Opening a tab writes its
 * record first, then hides the other tabs and adds the web view, whose handlers update that record
 * by label. A new-window request without a size goes to a thread that takes a number and comes
 * back through open_tab; one with a size is answered directly with a popup window.
 */
#include "browser/tab_webviews.hpp"

#include <limits>
#include <memory>

#include "browser/browsers_state.hpp"
#include "browser/project_key.hpp"
#include "browser/tab_numbers.hpp"
#include "browser/tab_records.hpp"
#include "browser/web_address.hpp"
#include "platform/threads.hpp"

namespace sorv {

std::atomic<std::uint32_t> popup_counter{0};

namespace {

constexpr std::string_view office_window = "main";
constexpr std::string_view popup_label_prefix = "popup-";
constexpr std::string_view untitled_popup = "Sign in";

// The web views' handlers hold the application weakly: the application owns
// the platform, which owns the web views and their handlers.
WebViewOptions tab_webview_options(const AppHandle& app, const std::string& project, const std::string& label,
                                   Url address) {
  std::weak_ptr<App> weak_app = app;
  WebViewOptions options;
  options.label = label;
  options.first_url = std::move(address);
  options.init_scripts.emplace_back(tab_click_script);
  options.navigation_filter = [](const Url& target) { return is_web_scheme(target); };
  options.on_page_load = [weak_app](const std::string& reporting, const Url& at, PageLoad kind) {
    // Once the application is gone the lock fails and the event is dropped.
    if (auto app = weak_app.lock()) on_tab_page_load(*app, reporting, at, kind);
  };
  options.on_title_change = [weak_app, label](const std::string& title) {
    if (auto app = weak_app.lock()) on_tab_title_change(*app, label, title);
  };
  // The handler outlives this call, so it holds its own copies of the project and label.
  options.on_new_window = [weak_app, project, label](const NewWindowRequest& request) -> NewWindowAnswer {
    auto app = weak_app.lock();
    if (!app) return std::nullopt;
    return handle_new_window(app, project, label, request);
  };
  return options;
}

}  // namespace

Status open_tab(const AppHandle& app, const std::string& project, std::uint32_t tab, Url address, Rect bounds) {
  const std::string key = project_key(project);
  const std::string label = tab_label(key, tab);
  {
    auto tables = app->state<Browsers>().tables.lock();
    // The record must exist before the web view does: the page-load and title handlers ignore
    // labels without one, so early events would be lost. Opening a tab again under the same label
    // resets its address, title and loading flag.
    tables->tab_table.insert_or_assign(label, BrowserTab{.url = address.text(), .title = "", .loading = false});
  }
  Platform& platform = app->platform();
  // Checked before anything is hidden, so this failure leaves the visible tabs as they were.
  if (!platform.window_exists(std::string(office_window))) return failure("The office window is gone.");
  hide_other_tabs(platform, label);

  // The address is moved away here, so the record above has to take its text first.
  WebViewOptions options = tab_webview_options(app, project, label, std::move(address));
  // Each project keeps its own cookies and site data, from run to run.
  if (auto data = platform.app_data_folder()) options.profile_folder = *data / "browser" / key;
  return platform.add_child_webview(std::string(office_window), std::move(options), bounds);
}

void on_tab_page_load(App& app, const std::string& label, const Url& address, PageLoad kind) {
  // Only the started event sets loading; any other kind clears it, and both store the reported
  // address.
  set_tab_url(app.state<Browsers>(), label, address.text(), kind == PageLoad::started);
}

void on_tab_title_change(App& app, const std::string& label, std::string title) {
  set_tab_title(app.state<Browsers>(), label, std::move(title));
}

NewWindowAnswer handle_new_window(const AppHandle& app, const std::string& project, const std::string& label,
                                  const NewWindowRequest& request) {
  if (!is_web_scheme(request.url)) return std::nullopt;
  // The opener gets no window back for a plain link, since the tab is made separately on the
  // thread.
  if (!request.size) {
    start_link_tab_thread(app, project, label, request.url);
    return std::nullopt;
  }
  // The number is used up even when the window cannot be built.
  const std::uint32_t number = popup_counter.fetch_add(1);
  std::weak_ptr<App> weak_app = app;
  // The popup starts on the blank page; the requested address only supplies the first title, its
  // host or else the fixed text, until the page reports a title of its own.
  PopupOptions options{
      .label = std::string(popup_label_prefix) + std::to_string(number),
      .first_url = about_blank(),
      .position = request.position,
      .inner_size = *request.size,
      .environment = request.opener,
      .title = request.url.host() ? *request.url.host() : std::string(untitled_popup),
      .navigation_filter = [](const Url& target) { return is_web_scheme(target); },
      .on_title_change =
          [weak_app](const std::string& popup, const std::string& title) {
            if (auto app = weak_app.lock()) follow_popup_title(app->platform(), popup, title);
          },
  };
  auto window = app->platform().open_popup_window(std::move(options));
  // The error text is dropped, and the opener is told that it gets no window.
  if (!window) return std::nullopt;
  return std::move(*window);
}

void follow_popup_title(Platform& platform, const std::string& label, const std::string& title) {
  (void)platform.send_window_command(label, window_command::SetTitle{title});
}

void start_link_tab_thread(AppHandle app, std::string project, std::string opener_label, Url address) {
  LinkTabRequest request{std::move(app), std::move(opener_label), std::move(project), std::move(address)};
  // The request is moved into the thread, and its application handle keeps the application alive
  // until the work is done. The lambda is mutable so that it can move the request on.
  start_os_thread([request = std::move(request)]() mutable { open_link_tab(std::move(request)); });
}

std::optional<std::uint32_t> tab_number_of_label(std::string_view label) {
  const std::size_t dash = label.rfind('-');
  // Text without a dash is read whole. "x-12" gives 12, while "x-" and "x-1a" give none.
  std::string_view digits = dash == std::string_view::npos ? label : label.substr(dash + 1);
  // One leading plus is accepted, so "x-+7" gives 7, but a second one fails the digit test.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps the 64-bit value from overflowing however long the text is:
    // 4294967295 passes, 4294967296 is refused.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

void open_link_tab(LinkTabRequest request) {
  Platform& platform = request.app->platform();
  // The opener may have closed before this thread ran. Both early returns come before a number is
  // taken, so a dropped link leaves the tables unchanged.
  if (!platform.webview_exists(request.opener_label)) return;
  auto bounds = platform.get_webview_bounds(request.opener_label);
  if (!bounds) return;
  const std::string key = project_key(request.project);
  // A label without a number, or an opener no longer in the order list, puts the new tab at the
  // end.
  const std::uint32_t tab =
      new_tab_after(request.app->state<Browsers>(), key, tab_number_of_label(request.opener_label));
  (void)open_tab(request.app, request.project, tab, std::move(request.address), *bounds);
}

}  // namespace sorv
