/*
 * Checks how a tab's web view is made and what its handlers do with page loads, titles, navigation
 * and requests for new windows. open_tab stores the record first, then needs the main window,
 * hides the other tabs and makes the web view, so a failure leaves whatever the earlier steps did.
 * A new-window request without a size becomes a tab behind its opener, made on another thread,
 * while one with a size becomes a numbered popup. The tests take the handlers from the fake
 * platform and call them as the web engine would.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "browser/browsers_state.hpp"
#include "browser/project_key.hpp"
#include "browser/tab_commands.hpp"
#include "browser/tab_webviews.hpp"
#include "support/fake_platform.hpp"

namespace sorv {
namespace {

using namespace std::chrono_literals;

// A bad address marks the test as failed but does not stop it; the caller then goes on with a
// default Url.
Url url(const char* text) {
  auto parsed = parse_url(text);
  if (!parsed) ADD_FAILURE() << text << ": " << parsed.error();
  return parsed.value_or(Url());
}

Rect rect(double x, double y, double w, double h) { return Rect{.position = {x, y}, .size = {w, h}}; }

class TabWebviews : public ::testing::Test {
 protected:
  TabWebviews() {
    fake.platform.add_window("main");
    fake.platform.set_app_data_folder("/data/dev.sorv.office");
  }
  std::string label(std::uint32_t tab) const { return tab_label(key, tab); }
  // Returns a copy, or nothing if the tab has no record, so a test can tell a removed record from
  // an empty one.
  std::optional<BrowserTab> record(std::uint32_t tab) {
    auto tables = fake.app->state<Browsers>().tables.lock();
    auto found = tables->tab_table.find(label(tab));
    if (found == tables->tab_table.end()) return std::nullopt;
    return found->second;
  }
  // The subscript creates an empty entry if the project has none, so this suits only tests that
  // have opened a tab first.
  BrowserProject project() { return fake.app->state<Browsers>().tables.lock()->project_table[key]; }
  // Tabs 1..count of project "p" with web views, as the page would open them.
  void open_tabs(std::uint32_t count) {
    for (std::uint32_t tab = 1; tab <= count; ++tab) {
      ASSERT_TRUE(browser_show(fake.app, "p", std::nullopt, true, std::nullopt, rect(tab, 2 * tab, 100, 50)));
    }
  }
  WebViewOptions options_of(std::uint32_t tab) {
    auto child = fake.platform.child_webview(label(tab));
    if (!child) ADD_FAILURE() << "no web view for tab " << tab;
    return child ? child->options : WebViewOptions{};
  }
  // Threads that the logic started hold the application until they end.
  bool threads_done() {
    for (int i = 0; i < 10000 && fake.app.use_count() > 1; ++i) std::this_thread::sleep_for(1ms);
    return fake.app.use_count() == 1;
  }

  testing::FakeApp fake;
  const std::string key = project_key("p");
};

TEST(TabClickScript, IsTheExactText) {
  // Length, both ends and one inner line are pinned, so a change to the script has to be repeated
  // here.
  EXPECT_EQ(tab_click_script.size(), 458u);
  EXPECT_EQ(tab_click_script.front(), '\n');
  EXPECT_TRUE(tab_click_script.ends_with("\n}, true);\n"));
  EXPECT_TRUE(tab_click_script.starts_with("\naddEventListener(\"click\", (e) => {\n  const a = "));
  EXPECT_NE(tab_click_script.find("\n  a.setAttribute(\"target\", \"_BLANK\");\n"), std::string_view::npos);
}

TEST_F(TabWebviews, OpenTabWithoutTheOfficeWindowKeepsTheRecord) {
  open_tabs(1);
  fake.platform.remove_window("main");
  // Opening the first tab may have recorded hides of its own, which would spoil the last check.
  fake.platform.clear_records();
  auto opened = open_tab(fake.app, "p", 2, url("https://example.com"), rect(0, 0, 10, 10));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "The office window is gone.");
  // The record was written before the window was looked up, so it outlives the failure.
  auto kept = record(2);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->url, "https://example.com/") << "the parser's text";
  EXPECT_EQ(kept->title, "");
  EXPECT_FALSE(kept->loading);
  EXPECT_TRUE(fake.platform.hidden_webviews().empty()) << "no other tab is hidden";
}

TEST_F(TabWebviews, OpenTabMakesTheWebViewInTheProjectsProfile) {
  open_tabs(1);
  fake.platform.add_window("popup-0");
  // The number is given by the caller. open_tab allocates none, and the tests can therefore name
  // tab 2 directly.
  ASSERT_TRUE(open_tab(fake.app, "p", 2, url("https://example.com/a"), rect(-4, 5, 60, 70)));
  auto child = fake.platform.child_webview(label(2));
  ASSERT_TRUE(child);
  EXPECT_EQ(child->window_label, "main");
  EXPECT_EQ(child->options.label, label(2));
  EXPECT_EQ(child->options.first_url.text(), "https://example.com/a");
  EXPECT_EQ(child->options.init_scripts, std::vector<std::string>{std::string(tab_click_script)});
  // The profile folder is the data folder, then "browser", then the project's key, so tabs of one
  // project share a profile and other projects do not.
  EXPECT_EQ(child->options.profile_folder, std::filesystem::path("/data/dev.sorv.office/browser") / key);
  EXPECT_EQ(child->bounds.position.x, -4);
  EXPECT_EQ(child->bounds.size.height, 70);
  // The popup and the main window are left visible, and so is the new tab itself.
  EXPECT_EQ(fake.platform.hidden_webviews(), std::vector<std::string>{label(1)});

  // Another project has another profile folder; without a data folder, the default profile.
  fake.platform.set_app_data_folder(std::nullopt);
  ASSERT_TRUE(open_tab(fake.app, "q", 1, url("https://example.com/"), rect(0, 0, 1, 1)));
  EXPECT_EQ(fake.platform.child_webview(tab_label(project_key("q"), 1))->options.profile_folder, std::nullopt);
}

TEST_F(TabWebviews, OpenTabReportsAFailedWebView) {
  open_tabs(1);
  // This fails the last step only: by then the record is stored and tab 1 is hidden, and neither
  // is taken back.
  fake.platform.fail_child_webviews("the web engine is down");
  auto opened = open_tab(fake.app, "p", 2, url("about:blank"), rect(0, 0, 1, 1));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "the web engine is down");
  EXPECT_EQ(record(2)->url, "about:blank");
  EXPECT_FALSE(fake.platform.child_webview(label(1))->visible) << "the other tabs are already hidden";
}

TEST_F(TabWebviews, HandlersKeepTheRecordInStep) {
  open_tabs(1);
  // A copy of the options keeps the handlers callable after the tab is closed, which the end of
  // the test needs.
  WebViewOptions options = options_of(1);
  options.on_page_load(label(1), url("https://a.example/x"), PageLoad::started);
  EXPECT_EQ(record(1)->url, "https://a.example/x");
  EXPECT_TRUE(record(1)->loading);
  options.on_title_change("Page A");
  // A finished load brings its own address, which may differ from the started one. It replaces the
  // address and clears the loading mark but keeps the title.
  options.on_page_load(label(1), url("https://a.example/y"), PageLoad::finished);
  EXPECT_EQ(record(1)->url, "https://a.example/y");
  EXPECT_FALSE(record(1)->loading);
  EXPECT_EQ(record(1)->title, "Page A");

  // https and data addresses may load in the tab. mailto and file are refused, and they are not
  // handed to another program either.
  EXPECT_TRUE(options.navigation_filter(url("https://a.example/")));
  EXPECT_TRUE(options.navigation_filter(url("data:text/html,hi")));
  EXPECT_FALSE(options.navigation_filter(url("mailto:someone@a.example")));
  EXPECT_FALSE(options.navigation_filter(url("file:///etc/hosts")));
  EXPECT_TRUE(fake.platform.opened_externally().empty());

  // Events of a closed tab's web view do not bring its record back.
  browser_close_tab(fake.app, "p", 1);
  // The handler still knows its label, but the record is gone and an event must not create one.
  options.on_title_change("Late");
  EXPECT_FALSE(record(1));
}

TEST_F(TabWebviews, NewWindowForOtherSchemesIsRefused) {
  open_tabs(1);
  // The counter is shared by the whole process, so other tests may have raised it; only the
  // difference counts.
  const auto popups_before = popup_counter.load();
  for (const char* address : {"file:///tmp/x", "mailto:a@b.example"}) {
    // Without a size the request would become a tab, with one a popup. The scheme has to be
    // refused on both paths.
    for (std::optional<Size> size : {std::optional<Size>(), std::optional<Size>(Size{400, 300})}) {
      EXPECT_EQ(options_of(1).on_new_window(NewWindowRequest{url(address), size, std::nullopt, {}}), std::nullopt);
    }
  }
  EXPECT_EQ(fake.app.use_count(), 1) << "no link-tab thread was started";
  EXPECT_EQ(popup_counter.load(), popups_before);
  EXPECT_TRUE(fake.platform.popups().empty());
  EXPECT_EQ(project().order, std::vector<std::uint32_t>{1});
}

TEST_F(TabWebviews, ALinkOpensANewTabBehindItsOwnAtItsPlace) {
  open_tabs(3);
  auto answer =
      options_of(2).on_new_window(NewWindowRequest{url("https://link.example/page"), std::nullopt, std::nullopt, {}});
  EXPECT_EQ(answer, std::nullopt) << "the web engine opens no window of its own";
  // The handler returns before the tab exists. The web view is awaited first, then the end of the
  // thread, so that the tables are read when nothing changes them any more.
  for (int i = 0; i < 10000 && !fake.platform.child_webview(label(4)); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(threads_done());

  // The opener is tab 2, so tab 4 goes directly behind it although tab 3 was the active one.
  EXPECT_EQ(project().order, (std::vector<std::uint32_t>{1, 2, 4, 3}));
  EXPECT_EQ(project().active, 4u);
  auto made = fake.platform.child_webview(label(4));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->options.first_url.text(), "https://link.example/page");
  // The new tab takes the opener's rectangle, which open_tabs put at (2, 4) with width 100.
  EXPECT_EQ(made->bounds.position.x, 2);
  EXPECT_EQ(made->bounds.position.y, 4);
  EXPECT_EQ(made->bounds.size.width, 100);
  for (std::uint32_t tab : {1u, 2u, 3u}) EXPECT_FALSE(fake.platform.child_webview(label(tab))->visible) << tab;
}

TEST_F(TabWebviews, ALinkFromAGoneOpenerIsDropped) {
  open_tabs(3);
  browser_close_tab(fake.app, "p", 2);
  // Called directly, open_link_tab does its work on this thread, so no waiting is needed. Tab 2
  // has no web view any more that could give the place.
  open_link_tab(LinkTabRequest{fake.app, label(2), "p", url("https://link.example/")});
  // Tab 3 still exists, but its bounds cannot be read. The link is dropped in the same way.
  fake.platform.fail_bounds_query(true);
  open_link_tab(LinkTabRequest{fake.app, label(3), "p", url("https://link.example/")});
  EXPECT_EQ(project().order, (std::vector<std::uint32_t>{1, 3}));
  // Both requests ended before a number was handed out, so the count stays at 3.
  EXPECT_EQ(project().last_id, 3u);
  EXPECT_FALSE(record(4));
}

TEST_F(TabWebviews, ALinkFromAClosedOpenersLabelIsAppended) {
  open_tabs(3);
  // The opener's web view outlived its place in the list.
  fake.app->state<Browsers>().tables.lock()->project_table[key].order = {1, 3};
  // The web view of tab 2 still gives the bounds and its label still gives the number 2, but that
  // number is not listed, so tab 4 goes to the end.
  open_link_tab(LinkTabRequest{fake.app, label(2), "p", url("https://link.example/")});
  EXPECT_EQ(project().order, (std::vector<std::uint32_t>{1, 3, 4}));
}

struct NumberCase {
  const char* label;
  std::optional<std::uint32_t> number;
};

class TabNumberOfLabel : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TabNumberOfLabel, ReadsTheDecimalBehindTheLastDash) {
  EXPECT_EQ(tab_number_of_label(GetParam().label), GetParam().number) << GetParam().label;
}

// One plus sign and leading zeros are accepted, and a label without a dash is read as a whole.
// 4294967296 is one more than 32 bits can hold and gives nothing, as do a missing number, a space,
// a second sign or a trailing letter.
INSTANTIATE_TEST_SUITE_P(Cases, TabNumberOfLabel,
                         ::testing::Values(NumberCase{"pv-cbf29ce484222325-2", 2}, NumberCase{"pv-k-+2", 2},
                                           NumberCase{"pv-k-007", 7}, NumberCase{"12", 12},
                                           NumberCase{"pv-k-4294967295", 4294967295u},
                                           NumberCase{"pv-k-4294967296", std::nullopt},
                                           NumberCase{"pv-k-", std::nullopt}, NumberCase{"pv-k-+", std::nullopt},
                                           NumberCase{"pv-k-2a", std::nullopt}, NumberCase{"pv-k- 2", std::nullopt},
                                           NumberCase{"pv-k-++2", std::nullopt}, NumberCase{"", std::nullopt}));

TEST_F(TabWebviews, ASizedRequestOpensANumberedPopup) {
  open_tabs(1);
  auto environment = std::make_shared<int>(7);
  // The counter holds the next number to be used, so the first popup below carries exactly this
  // value.
  const std::uint32_t first = popup_counter.load();
  auto answer = options_of(1).on_new_window(NewWindowRequest{
      url("https://accounts.example:8443/login?next=x"), Size{500, 600}, Point{10, 20}, WebEnvironment{environment}});
  EXPECT_TRUE(answer);
  // The fake records this attempt although it fails, which is why three popups are found below.
  fake.platform.fail_popups(true);
  EXPECT_EQ(options_of(1).on_new_window(NewWindowRequest{url("about:blank"), Size{1, 1}, std::nullopt, {}}),
            std::nullopt);
  fake.platform.fail_popups(false);
  EXPECT_TRUE(options_of(1).on_new_window(NewWindowRequest{url("data:text/html,x"), Size{1, 1}, std::nullopt, {}}));
  // The failed popup counts as well: its number is taken before the window is made and is not
  // given back.
  EXPECT_EQ(popup_counter.load(), first + 3);

  auto popups = fake.platform.popups();
  ASSERT_EQ(popups.size(), 3u);
  EXPECT_EQ(popups[0].label, "popup-" + std::to_string(first));
  EXPECT_EQ(popups[1].label, "popup-" + std::to_string(first + 1));
  EXPECT_EQ(popups[2].label, "popup-" + std::to_string(first + 2)) << "a failed popup uses up its number";
  // The popup starts blank whatever address was asked for; the address shows only in the title, as
  // the host without port or path.
  EXPECT_EQ(popups[0].first_url.text(), "about:blank");
  EXPECT_EQ(popups[0].title, "accounts.example");
  // about:blank and the data address have no host to show, so the fixed title is used.
  EXPECT_EQ(popups[1].title, "Sign in");
  EXPECT_EQ(popups[2].title, "Sign in");
  ASSERT_TRUE(popups[0].position);
  EXPECT_EQ(popups[0].position->x, 10);
  EXPECT_EQ(popups[0].position->y, 20);
  EXPECT_FALSE(popups[1].position) << "the toolkit places it";
  EXPECT_EQ(popups[0].inner_size.width, 500);
  EXPECT_EQ(popups[0].inner_size.height, 600);
  // The environment of the request is handed on as the same object, not as a new one.
  EXPECT_EQ(popups[0].environment.native, environment);
  EXPECT_FALSE(popups[0].navigation_filter(url("file:///etc/hosts")));
  EXPECT_TRUE(popups[0].navigation_filter(url("https://accounts.example/")));
  EXPECT_EQ(project().order, std::vector<std::uint32_t>{1}) << "a popup is no tab";
  // The popups and their handlers still exist here, so a count of 1 also shows that they do not
  // keep the application alive.
  EXPECT_EQ(fake.app.use_count(), 1);

  // A title change in the popup becomes a command to its own window, found by the label that the
  // handler receives.
  popups[0].on_title_change(popups[0].label, "Sign in to Example");
  auto commands = fake.platform.window_commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].label, popups[0].label);
  auto* title = std::get_if<window_command::SetTitle>(&commands[0].command);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->title, "Sign in to Example");
}

}  // namespace
}  // namespace sorv
