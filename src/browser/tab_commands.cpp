#include "browser/tab_commands.hpp"

#include <algorithm>
#include <cmath>

#include "browser/browsers_state.hpp"
#include "browser/project_key.hpp"
#include "browser/tab_numbers.hpp"
#include "browser/tab_records.hpp"
#include "browser/tab_webviews.hpp"
#include "browser/web_address.hpp"

namespace sorv {

namespace {

constexpr const char* browser_not_open = "The browser is not open.";
constexpr const char* not_a_web_address = "That is not a web address.";

double at_least_one(double length) { return std::isnan(length) || length < 1 ? 1 : length; }

Json active_json(const std::optional<std::uint32_t>& active) { return active ? Json(*active) : Json(nullptr); }

// Which tab browser_show shows; with the lock held.
std::uint32_t choose_tab(BrowserTables& tables, const std::string& key, std::optional<std::uint32_t> tab,
                         bool new_tab) {
  if (new_tab) return allocate_tab_id(tables, key, std::nullopt);
  auto project = tables.project_table.find(key);
  const bool known = project != tables.project_table.end();
  if (tab) {
    // A number the project does not hold is not taken over: numbers are only
    // ever handed out here.
    if (known && std::ranges::find(project->second.order, *tab) != project->second.order.end()) {
      project->second.active = *tab;
      return *tab;
    }
    return allocate_tab_id(tables, key, std::nullopt);
  }
  if (known && project->second.active) return *project->second.active;
  return allocate_tab_id(tables, key, std::nullopt);
}

Json show_answer(bool made, std::uint32_t tab) { return Json{{"made", made}, {"tab", tab}}; }

}  // namespace

Rect tab_bounds(Rect requested) {
  return Rect{.position = requested.position,
              .size = {at_least_one(requested.size.width), at_least_one(requested.size.height)}};
}

Result<Json> browser_show(const AppHandle& app, const std::string& project, std::optional<std::uint32_t> tab,
                          std::optional<bool> new_tab, const std::optional<std::string>& url, Rect bounds) {
  const std::string key = project_key(project);
  // An address that is no web address is no error: a new tab opens blank and
  // a shown tab stays where it is.
  std::optional<Url> address = url ? normalize_web_address(*url) : std::nullopt;
  std::uint32_t chosen;
  {
    auto tables = app->state<Browsers>().tables.lock();
    chosen = choose_tab(*tables, key, tab, new_tab.value_or(false));
  }
  bounds = tab_bounds(bounds);
  const std::string label = tab_label(key, chosen);
  Platform& platform = app->platform();
  if (!platform.webview_exists(label)) {
    if (auto opened = open_tab(app, project, chosen, address ? *address : about_blank(), bounds); !opened) {
      return std::unexpected(std::move(opened.error()));
    }
    return show_answer(true, chosen);
  }
  hide_other_tabs(platform, label);
  if (auto placed = platform.set_webview_bounds(label, bounds); !placed) return std::unexpected(placed.error());
  if (auto shown = platform.show_webview(label); !shown) return std::unexpected(shown.error());
  if (address) {
    if (auto loaded = platform.load_url(label, *address); !loaded) return std::unexpected(loaded.error());
  }
  return show_answer(false, chosen);
}

Status browser_go(const AppHandle& app, const std::string& project, const std::string& to) {
  auto label = tab_webview(*app, project);
  if (!label) return failure(browser_not_open);
  Platform& platform = app->platform();
  if (to == "back") return platform.run_script(*label, "history.back()");
  if (to == "forward") return platform.run_script(*label, "history.forward()");
  if (to == "stop") return platform.run_script(*label, "window.stop()");
  if (to == "reload") return platform.reload_webview(*label);
  auto address = normalize_web_address(to);
  if (!address) return failure(not_a_web_address);
  return platform.load_url(*label, *address);
}

void browser_hide(const AppHandle& app) {
  Platform& platform = app->platform();
  for (const std::string& label : platform.list_webviews()) {
    if (is_tab_label(label)) (void)platform.hide_webview(label);
  }
}

Status browser_bounds(const AppHandle& app, const std::string& project, Rect bounds) {
  auto label = tab_webview(*app, project);
  if (!label) return {};
  return app->platform().set_webview_bounds(*label, tab_bounds(bounds));
}

Json browser_tabs(const AppHandle& app, const std::string& project) {
  const std::string key = project_key(project);
  auto tables = app->state<Browsers>().tables.lock();
  auto found = tables->project_table.find(key);
  if (found == tables->project_table.end()) return Json{{"active", nullptr}, {"tabs", Json::array()}};
  Json tabs = Json::array();
  for (std::uint32_t tab : found->second.order) {
    // A number can be listed before its tab is recorded (a link tab in the
    // making) or after its web view failed.
    BrowserTab record;
    if (auto known = tables->tab_table.find(tab_label(key, tab)); known != tables->tab_table.end()) {
      record = known->second;
    }
    tabs.push_back(Json{{"loading", record.loading}, {"tab", tab}, {"title", record.title}, {"url", record.url}});
  }
  return Json{{"active", active_json(found->second.active)}, {"tabs", std::move(tabs)}};
}

Json browser_close_tab(const AppHandle& app, const std::string& project, std::uint32_t tab) {
  const std::string key = project_key(project);
  const std::string label = tab_label(key, tab);
  Platform& platform = app->platform();
  if (platform.webview_exists(label)) (void)platform.close_webview(label);

  auto tables = app->state<Browsers>().tables.lock();
  tables->tab_table.erase(label);
  auto found = tables->project_table.find(key);
  if (found == tables->project_table.end()) return Json{{"active", nullptr}};
  BrowserProject& entry = found->second;
  auto closed = std::ranges::find(entry.order, tab);
  if (closed != entry.order.end()) {
    const auto position = static_cast<std::size_t>(closed - entry.order.begin());
    entry.order.erase(closed);
    if (entry.active == tab) {
      // The tab that followed the closed one takes its place; closing the
      // last tab of the list falls back to the one before it.
      if (entry.order.empty()) {
        entry.active.reset();
      } else {
        entry.active = entry.order[std::min(position, entry.order.size() - 1)];
      }
    }
  }
  // A number the list does not hold (closed twice, say) leaves the list and
  // its active tab as they are, and the answer names that active tab.
  return Json{{"active", active_json(entry.active)}};
}

}  // namespace sorv
