/*
 * Runs the tab commands directly, without the router, and checks both the stored tables and what
 * the fake platform was asked to do. Showing chooses or numbers a tab, makes or places its web
 * view and may load an address; going, placing and closing then work from the tab that is stored
 * as active. The fixture can open tabs through the command itself or write a project entry by
 * hand, which gives listed tabs without web views. Parameterized tests cover the choice of tab,
 * the navigation words and the successor of a closed tab.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "browser/browsers_state.hpp"
#include "browser/project_key.hpp"
#include "browser/tab_commands.hpp"
#include "support/fake_platform.hpp"

namespace sorv {
namespace {

Rect page_rect(double x, double y, double w, double h) { return Rect{.position = {x, y}, .size = {w, h}}; }

class TabCommands : public ::testing::Test {
 protected:
  TabCommands() { fake.platform.add_window("main"); }

  // Shows project "p" with absent arguments by default. The default rectangle serves as a
  // reference later, when a tab must have kept its first bounds.
  Result<Json> show(std::optional<std::uint32_t> tab = std::nullopt, std::optional<bool> new_tab = std::nullopt,
                    std::optional<std::string> url = std::nullopt, Rect bounds = page_rect(10, 20, 300, 200)) {
    return browser_show(fake.app, "p", tab, new_tab, url, bounds);
  }
  std::string label(std::uint32_t tab) const { return tab_label(project_key("p"), tab); }
  // Replaces the whole entry and touches no web view, so a tab listed this way has one only if it
  // was opened before.
  void set_project(BrowserProject project) {
    fake.app->state<Browsers>().tables.lock()->project_table[project_key("p")] = std::move(project);
  }
  // Looks the entry up without creating it, so a test can tell a missing project from an empty
  // one. The copy stays valid after the lock is released.
  std::optional<BrowserProject> project() {
    auto tables = fake.app->state<Browsers>().tables.lock();
    auto found = tables->project_table.find(project_key("p"));
    if (found == tables->project_table.end()) return std::nullopt;
    return found->second;
  }
  // A tab whose web view exists.
  void open(std::uint32_t tab) { ASSERT_TRUE(show(tab)) << tab; }

  testing::FakeApp fake;
};

void expect_rect(const Rect& rect, double x, double y, double w, double h) {
  EXPECT_EQ(rect.position.x, x);
  EXPECT_EQ(rect.position.y, y);
  EXPECT_EQ(rect.size.width, w);
  EXPECT_EQ(rect.size.height, h);
}

TEST_F(TabCommands, ShowMakesTheFirstTabThenShowsItAgainWithoutNavigating) {
  auto first = show();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(json_text(*first), R"({"made":true,"tab":1})");
  auto child = fake.platform.child_webview(label(1));
  ASSERT_TRUE(child);
  EXPECT_EQ(child->options.first_url.text(), "about:blank");
  expect_rect(child->bounds, 10, 20, 300, 200);

  // Hidden first, so that the visible state checked below can only come from the second show.
  browser_hide(fake.app);
  auto again = show(std::nullopt, std::nullopt, std::nullopt, page_rect(1, 2, 30, 40));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(json_text(*again), R"({"made":false,"tab":1})");
  child = fake.platform.child_webview(label(1));
  EXPECT_TRUE(child->visible);
  expect_rect(child->bounds, 1, 2, 30, 40);
  // The first address is part of the web view's options and not a load, so no load may be recorded
  // after either call.
  EXPECT_TRUE(fake.platform.loads().empty());
}

TEST_F(TabCommands, ShowNavigatesAShownTabOnlyToAWebAddress) {
  open(1);
  ASSERT_TRUE(show(1, std::nullopt, "two words"));
  EXPECT_TRUE(fake.platform.loads().empty()) << "no web address, no navigation and no error";
  // The spaces around the address are trimmed, and https is added because no scheme was given.
  ASSERT_TRUE(show(1, std::nullopt, " example.com "));
  ASSERT_EQ(fake.platform.loads().size(), 1u);
  EXPECT_EQ(fake.platform.loads()[0].label, label(1));
  EXPECT_EQ(fake.platform.loads()[0].url, "https://example.com/");
}

TEST_F(TabCommands, ShowOpensANewTabOnItsAddressOrBlank) {
  // Text that is no web address does not stop the tab from being made; it opens blank instead.
  ASSERT_TRUE(show(std::nullopt, true, "two words"));
  EXPECT_EQ(fake.platform.child_webview(label(1))->options.first_url.text(), "about:blank");
  // localhost gets http, unlike example.com above, which gets https.
  ASSERT_TRUE(show(std::nullopt, true, "localhost:3000"));
  EXPECT_EQ(fake.platform.child_webview(label(2))->options.first_url.text(), "http://localhost:3000/");
  EXPECT_FALSE(fake.platform.child_webview(label(1))->visible) << "the other tab is hidden";
}

struct ChoiceCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::optional<std::uint32_t> tab;
  std::optional<bool> new_tab;
  std::uint32_t shown;
  std::vector<std::uint32_t> order;
};

// The parameter comes from WithParamInterface because the fixture already derives from the test
// base class; TestWithParam would bring in a second one.
class ShowChoice : public TabCommands, public ::testing::WithParamInterface<ChoiceCase> {};

// The project holds tabs 1 and 2, 2 active, and has handed out 2 numbers.
TEST_P(ShowChoice, ChoosesTheTab) {
  // Neither tab has a web view, so showing even a listed tab has to make one, which the last check
  // confirms.
  set_project(BrowserProject{.order = {1, 2}, .active = 2, .last_id = 2});
  auto answer = show(GetParam().tab, GetParam().new_tab);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->at("tab"), GetParam().shown);
  EXPECT_EQ(project()->order, GetParam().order);
  EXPECT_EQ(project()->active, GetParam().shown);
  EXPECT_TRUE(fake.platform.child_webview(label(GetParam().shown)));
}

// Tab 7 is not listed, so the request is answered with last_id + 1 = 3 and not with 7. A true
// new_tab adds tab 3 even though tab 1 is listed, whereas false leaves the choice to the tab
// argument.
INSTANTIATE_TEST_SUITE_P(Cases, ShowChoice,
                         ::testing::Values(ChoiceCase{"NoTabShowsTheActiveOne", std::nullopt, std::nullopt, 2, {1, 2}},
                                           ChoiceCase{"AListedTabBecomesActive", 1, std::nullopt, 1, {1, 2}},
                                           ChoiceCase{"AnUnlistedTabGetsANewNumber", 7, std::nullopt, 3, {1, 2, 3}},
                                           ChoiceCase{"TabZeroIsNeverListed", 0, std::nullopt, 3, {1, 2, 3}},
                                           ChoiceCase{"NewTabWinsOverAListedTab", 1, true, 3, {1, 2, 3}},
                                           ChoiceCase{"NewTabFalseIsLikeAbsent", 1, false, 1, {1, 2}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(TabCommands, ShowRaisesTheSizeToOneAndKeepsThePosition) {
  // Width 0 and height -5 both become 1, while the negative position stays: a page may be scrolled
  // partly out of view.
  ASSERT_TRUE(show(std::nullopt, std::nullopt, std::nullopt, page_rect(-20, -3.5, 0, -5)));
  expect_rect(fake.platform.child_webview(label(1))->bounds, -20, -3.5, 1, 1);
  ASSERT_TRUE(show(std::nullopt, std::nullopt, std::nullopt, page_rect(-20, 0, 0.5, 1e6)));
  expect_rect(fake.platform.child_webview(label(1))->bounds, -20, 0, 1, 1e6);
  // NaN compares false with everything, so the result depends on which way round the minimum is
  // tested. The wrong way would let NaN through to the platform.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  expect_rect(tab_bounds(page_rect(1, 2, nan, 1.5)), 1, 2, 1, 1.5);
}

TEST_F(TabCommands, ShowReportsTheFirstFailingStepAndKeepsItsChoice) {
  fake.platform.remove_window("main");
  auto gone = show();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "The office window is gone.");
  // The tab was numbered and made active before the missing window was noticed, and the failure
  // does not undo that.
  EXPECT_EQ(project()->active, 1u);

  // A web view that the platform cannot place: nothing after the placing runs.
  fake.platform.add_window(label(1));
  // The added window makes the label exist, so show goes on to place it instead of making a web
  // view. It is no child web view, so placing fails, and example.com must not be loaded.
  auto unplaced = show(std::nullopt, std::nullopt, "example.com");
  ASSERT_FALSE(unplaced);
  EXPECT_EQ(unplaced.error(), "no web view labelled " + label(1));
  EXPECT_TRUE(fake.platform.loads().empty());
}

TEST_F(TabCommands, GoNeedsAnOpenTab) {
  // Even the empty text, which is no address, gets this error: the open tab is checked before the
  // text is read.
  for (const char* to : {"back", "example.com", ""}) {
    auto went = browser_go(fake.app, "p", to);
    ASSERT_FALSE(went) << to;
    EXPECT_EQ(went.error(), "The browser is not open.");
  }
  // Being listed and active is not enough; the web view must exist too.
  set_project(BrowserProject{.order = {1}, .active = 1, .last_id = 1});
  auto unmade = browser_go(fake.app, "p", "back");
  ASSERT_FALSE(unmade) << "the active tab's web view was never made";
  EXPECT_EQ(unmade.error(), "The browser is not open.");
}

// One input for browser_go and its expected effect. Script, load, reload and error exclude one
// another in the cases below.
struct GoCase {
  const char* to;
  const char* script;  // run in the tab, or nullptr
  const char* load;    // loaded in the tab, or nullptr
  bool reload;
  const char* error;  // nullptr: success
};

class Go : public TabCommands, public ::testing::WithParamInterface<GoCase> {};

TEST_P(Go, ActsOnTheActiveTab) {
  // Two tabs are opened so that an action on the wrong one shows up. Tab 2 was opened last and is
  // the active one.
  open(1);
  open(2);
  const GoCase& c = GetParam();
  auto went = browser_go(fake.app, "p", c.to);
  if (c.error) {
    ASSERT_FALSE(went);
    EXPECT_EQ(went.error(), c.error);
  } else {
    EXPECT_TRUE(went) << went.error();
  }
  auto scripts = fake.platform.scripts();
  // The counts are checked for every case, so a reload that also ran a script or loaded an address
  // would fail.
  ASSERT_EQ(scripts.size(), c.script ? 1u : 0u);
  if (c.script) {
    EXPECT_EQ(scripts[0].label, label(2));
    EXPECT_EQ(scripts[0].source, c.script);
  }
  auto loads = fake.platform.loads();
  ASSERT_EQ(loads.size(), c.load ? 1u : 0u);
  if (c.load) {
    EXPECT_EQ(loads[0].label, label(2));
    EXPECT_EQ(loads[0].url, c.load);
  }
  EXPECT_EQ(fake.platform.reloads(), c.reload ? std::vector<std::string>{label(2)} : std::vector<std::string>{});
}

// The four words match exactly. "Back" and " back" are therefore read as addresses and lead to the
// host back, trimmed and in lower case. The ftp address and the empty text are refused and leave
// the tab alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Go,
    ::testing::Values(GoCase{"back", "history.back()", nullptr, false, nullptr},
                      GoCase{"forward", "history.forward()", nullptr, false, nullptr},
                      GoCase{"stop", "window.stop()", nullptr, false, nullptr},
                      GoCase{"reload", nullptr, nullptr, true, nullptr},
                      GoCase{"Back", nullptr, "https://back/", false, nullptr},
                      GoCase{" back", nullptr, "https://back/", false, nullptr},
                      GoCase{"127.0.0.1:8000/x", nullptr, "http://127.0.0.1:8000/x", false, nullptr},
                      GoCase{"ftp://example.com/", nullptr, nullptr, false, "That is not a web address."},
                      GoCase{"", nullptr, nullptr, false, "That is not a web address."}));

TEST_F(TabCommands, HideHidesTabsOfEveryProjectOnly) {
  open(1);
  ASSERT_TRUE(browser_show(fake.app, "q", std::nullopt, std::nullopt, std::nullopt, page_rect(0, 0, 1, 1)));
  fake.platform.add_window("popup-3");
  // Opening tabs can hide others, so the records are cleared to leave only what browser_hide does.
  fake.platform.clear_records();
  browser_hide(fake.app);
  auto hidden = fake.platform.hidden_webviews();
  std::sort(hidden.begin(), hidden.end());
  std::vector<std::string> tabs{label(1), tab_label(project_key("q"), 1)};
  // The keys are hashes, so the order of the two labels is not evident from the project names;
  // both lists are sorted before they are compared.
  std::sort(tabs.begin(), tabs.end());
  EXPECT_EQ(hidden, tabs);
}

TEST_F(TabCommands, BoundsPlacesTheActiveTabOnly) {
  EXPECT_TRUE(browser_bounds(fake.app, "p", page_rect(1, 2, 3, 4))) << "no tab: nothing to do, no error";
  open(1);
  open(2);
  // Both tabs are hidden so that the last check can tell placing from showing.
  browser_hide(fake.app);
  // The size rule of show holds here too: width 0 becomes 1, and the position -5 is kept.
  ASSERT_TRUE(browser_bounds(fake.app, "p", page_rect(-5, 6, 0, 70)));
  expect_rect(fake.platform.child_webview(label(2))->bounds, -5, 6, 1, 70);
  expect_rect(fake.platform.child_webview(label(1))->bounds, 10, 20, 300, 200);
  EXPECT_FALSE(fake.platform.child_webview(label(2))->visible) << "placing does not show";
}

TEST_F(TabCommands, TabsOfAnUnknownProjectAreEmptyAndMakeNoEntry) {
  EXPECT_EQ(json_text(browser_tabs(fake.app, "p")), R"({"active":null,"tabs":[]})");
  // Listing is a read, so it must not leave an empty entry behind for a project that was never
  // shown.
  EXPECT_FALSE(project());
}

TEST_F(TabCommands, TabsListsTheRecordsInDisplayOrder) {
  // The order differs from the numeric one, and tab 2 gets no record. It must still be listed,
  // with empty address and title and not loading.
  set_project(BrowserProject{.order = {3, 1, 2}, .active = 1, .last_id = 3});
  {
    // The inner scope releases the lock before browser_tabs reads the same tables.
    auto tables = fake.app->state<Browsers>().tables.lock();
    tables->tab_table[label(1)] = BrowserTab{.url = "https://a.example/", .title = "A \"quoted\"", .loading = true};
    tables->tab_table[label(3)] = BrowserTab{.url = "about:blank", .title = "", .loading = false};
  }
  EXPECT_EQ(json_text(browser_tabs(fake.app, "p")),
            R"({"active":1,"tabs":[{"loading":false,"tab":3,"title":"","url":"about:blank"},)"
            R"({"loading":true,"tab":1,"title":"A \"quoted\"","url":"https://a.example/"},)"
            R"({"loading":false,"tab":2,"title":"","url":""}]})");
}

struct CloseCase {
  const char* name;
  std::uint32_t active;
  std::uint32_t closed;
  std::vector<std::uint32_t> order_after;
  const char* answer;
};

class CloseTab : public TabCommands, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTab, PicksTheNextActiveTab) {
  const CloseCase& c = GetParam();
  for (std::uint32_t tab : {1u, 2u, 3u}) open(tab);
  // Opening leaves tab 3 active, so the entry is rewritten with the active tab of the case. The
  // web views and records of all three tabs remain.
  set_project(BrowserProject{.order = {1, 2, 3}, .active = c.active, .last_id = 3});
  EXPECT_EQ(json_text(browser_close_tab(fake.app, "p", c.closed)), c.answer);
  EXPECT_EQ(project()->order, c.order_after);
  EXPECT_FALSE(fake.platform.webview_exists(label(c.closed)));
  // Closing has to remove the record along with the web view and the place in the order.
  EXPECT_FALSE(fake.app->state<Browsers>().tables.lock()->tab_table.contains(label(c.closed)));
}

// Closing 2 in {1, 2, 3} activates 3, which moves into its place. Closing 3 leaves nothing behind
// it, so 2 is taken. If another tab is active, it stays so.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseTab,
    ::testing::Values(CloseCase{"TheFollowingTabTakesOver", 2, 2, {1, 3}, R"({"active":3})"},
                      CloseCase{"TheLastFallsBackToTheOneBefore", 3, 3, {1, 2}, R"({"active":2})"},
                      CloseCase{"AnInactiveTabLeavesTheActiveOne", 3, 1, {2, 3}, R"({"active":3})"},
                      CloseCase{"AnUnlistedNumberChangesNothing", 2, 9, {1, 2, 3}, R"({"active":2})"}),
    [](const auto& info) { return info.param.name; });

TEST_F(TabCommands, ClosingTheOnlyTabKeepsTheProjectsCount) {
  open(1);
  EXPECT_EQ(json_text(browser_close_tab(fake.app, "p", 1)), R"({"active":null})");
  EXPECT_EQ(project()->order, std::vector<std::uint32_t>{});
  EXPECT_EQ(project()->active, std::nullopt);
  // A second close, or one in an unknown project, is no error and answers null again.
  EXPECT_EQ(json_text(browser_close_tab(fake.app, "p", 1)), R"({"active":null})") << "closed twice";
  EXPECT_EQ(json_text(browser_close_tab(fake.app, "unknown", 1)), R"({"active":null})");
  EXPECT_FALSE(fake.app->state<Browsers>().tables.lock()->project_table.contains(project_key("unknown")));
  // The emptied entry kept last_id at 1, so the next tab is number 2.
  auto next = show();
  ASSERT_TRUE(next);
  EXPECT_EQ(json_text(*next), R"({"made":true,"tab":2})");
}

}  // namespace
}  // namespace sorv
