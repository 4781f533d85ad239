/*
 * Page events reach the tab table by web-view label, while the lookup goes from project key to
 * active number to label and then asks the platform whether that web view exists.
 */
#include "browser/tab_records.hpp"

#include "browser/project_key.hpp"

namespace sorv {

void set_tab_url(Browsers& browsers, const std::string& label, std::string url, bool loading) {
  auto tables = browsers.tables.lock();
  auto found = tables->tab_table.find(label);
  if (found == tables->tab_table.end()) return;
  found->second.url = std::move(url);
  found->second.loading = loading;
}

void set_tab_title(Browsers& browsers, const std::string& label, std::string title) {
  auto tables = browsers.tables.lock();
  auto found = tables->tab_table.find(label);
  if (found == tables->tab_table.end()) return;
  found->second.title = std::move(title);
}

std::optional<std::string> tab_webview(App& app, std::string_view project) {
  const std::string key = project_key(project);
  std::optional<std::uint32_t> active;
  {
    // The guard ends with this block, before the platform is asked; the number is copied out, so
    // nothing refers into the table afterwards.
    auto tables = app.state<Browsers>().tables.lock();
    auto found = tables->project_table.find(key);
    if (found != tables->project_table.end()) active = found->second.active;
  }
  if (!active) return std::nullopt;
  std::string label = tab_label(key, *active);
  if (!app.platform().webview_exists(label)) return std::nullopt;
  return label;
}

void hide_other_tabs(Platform& platform, std::string_view keep) {
  for (const std::string& label : platform.list_webviews()) {
    // Web views whose label is_tab_label rejects stay as they are.
    if (is_tab_label(label) && label != keep) (void)platform.hide_webview(label);
  }
}

}  // namespace sorv
