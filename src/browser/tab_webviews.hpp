#pragma once
// The web view of a browser tab, and what happens when a page inside a tab
// asks for a new window: a link becomes a new tab right behind its own, a
// sized window (as sign-in pages ask for) becomes a popup window.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.hpp"

namespace sorv {

// Run in the top frame of every tab before the page's own scripts. A click
// with the main button on a link that targets "_blank", or one made with
// Ctrl or Meta held, is turned into a new-window request for that link (the
// target is set to "_BLANK" for the click and put back right after), so that
// such links open in a new tab of the panel.
inline constexpr std::string_view tab_click_script = R"js(
addEventListener("click", (e) => {
  const a = e.target instanceof Element ? e.target.closest("a[href]") : null;
  if (!a || e.button !== 0) return;
  const was = a.getAttribute("target");
  const blank = was !== null && was.trim().toLowerCase() === "_blank";
  if (!blank && !(e.metaKey || e.ctrlKey)) return;
  a.setAttribute("target", "_BLANK");
  setTimeout(() => (was === null ? a.removeAttribute("target") : a.setAttribute("target", was)));
}, true);
)js";

// The number of the next popup window of the run; shared by all tabs and
// taken with fetch_add, so that concurrent requests never share a label.
extern std::atomic<std::uint32_t> popup_counter;

// Records the tab (address, no title, not loading) and makes its web view in
// window "main" at the given place, hiding every other tab. On failure the
// record stays, so that the tab is listed and a later show tries again.
Status open_tab(const AppHandle& app, const std::string& project, std::uint32_t tab, Url address, Rect bounds);

// Handlers of a tab's web view.
void on_tab_page_load(App& app, const std::string& label, const Url& address, PageLoad kind);
void on_tab_title_change(App& app, const std::string& label, std::string title);
NewWindowAnswer handle_new_window(const AppHandle& app, const std::string& project, const std::string& label,
                                  const NewWindowRequest& request);

// A popup's window takes the title of its page.
void follow_popup_title(Platform& platform, const std::string& label, const std::string& title);

// What a link-tab thread needs, owned by it.
struct LinkTabRequest {
  AppHandle app;
  std::string opener_label;
  std::string project;
  Url address;
};

// The opener's bounds must come from the event loop, and the new-window
// handler runs on it and must answer at once: the new tab is made on a
// short thread of its own.
void start_link_tab_thread(AppHandle app, std::string project, std::string opener_label, Url address);

// Opens the link in a new tab right behind the opener, at the opener's place;
// drops it when the opener is gone.
void open_link_tab(LinkTabRequest request);

// The tab number at the end of a tab label, when it is one.
std::optional<std::uint32_t> tab_number_of_label(std::string_view label);

}  // namespace sorv
