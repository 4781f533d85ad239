/*
 * Checks the bookkeeping beneath the browser commands: hashing a project name to a key, building
 * labels from key and number, handing out tab numbers, and updating tab records by label. The
 * project table holds order, active tab and last number under the key, while the tab table holds
 * address, title and loading state under the label. Most tests fill these tables by hand and call
 * one function, so no command has to run first. The last ones add the fake platform, where a tab
 * counts only if a web view with its label exists.
 */
#include <gtest/gtest.h>

#include "browser/browsers_state.hpp"
#include "browser/project_key.hpp"
#include "browser/tab_numbers.hpp"
#include "browser/tab_records.hpp"
#include "support/fake_platform.hpp"

namespace sorv {
namespace {

struct KeyCase {
  const char* project;
  const char* key;
};

class ProjectKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ProjectKey, IsTheFnv1a64HashInSixteenHexDigits) { EXPECT_EQ(project_key(GetParam().project), GetParam().key); }

// The last project name is split into two literals because e is a hex digit: written in one piece,
// \x9fe would be read as a single escape.
INSTANTIATE_TEST_SUITE_P(Vectors, ProjectKey,
                         ::testing::Values(KeyCase{"", "cbf29ce484222325"},  // the offset basis itself
                                           KeyCase{"a", "af63dc4c8601ec8c"}, KeyCase{"b", "af63df4c8601f1a5"},
                                           KeyCase{"foobar", "85944171f73967e8"},
                                           KeyCase{"chongo was here!\n", "46810940eff5f915"},
                                           KeyCase{"A", "af63fc4c860222ec"},    // case is not folded
                                           KeyCase{"baa", "0039231913392937"},  // zero-padded on the left
                                           KeyCase{" a", "07c56707b48e65fa"},   // no trimming
                                           KeyCase{"Stra\xc3\x9f"
                                                   "e",
                                                   "fdad232cfde89ed8"}));  // UTF-8 bytes

TEST(TabLabel, NamesTheKeyAndTheNumber) {
  // The label is "pv-", the key, a dash and the decimal number.
  EXPECT_EQ(tab_label(project_key(""), 1), "pv-cbf29ce484222325-1");
  // The largest 32-bit number has to print as unsigned; as a signed value it would come out as -1.
  EXPECT_EQ(tab_label("k", 4294967295u), "pv-k-4294967295");
  EXPECT_TRUE(is_tab_label("pv-cbf29ce484222325-1"));
  // The test looks at the prefix alone, so a bare "pv-" passes without key or number, while "pv"
  // lacks the dash and fails.
  EXPECT_TRUE(is_tab_label("pv-"));
  EXPECT_FALSE(is_tab_label("main"));
  EXPECT_FALSE(is_tab_label("popup-0"));
  EXPECT_FALSE(is_tab_label("PV-x-1"));
  EXPECT_FALSE(is_tab_label("pv"));
}

TEST(AllocateTabId, FirstNumberIsOneAndMakesTheEntry) {
  BrowserTables tables;
  // With no entry for the key, one call creates it, lists the tab, makes it active and stores 1 as
  // the last number.
  EXPECT_EQ(allocate_tab_id(tables, "k", std::nullopt), 1u);
  const BrowserProject& project = tables.project_table.at("k");
  EXPECT_EQ(project.order, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(project.active, 1u);
  EXPECT_EQ(project.last_id, 1u);
}

// The tab to insert behind, and the order expected once tab 4 has been added to {1, 2, 3}.
struct AfterCase {
  std::optional<std::uint32_t> after;
  std::vector<std::uint32_t> order;
};

class AllocateAfter : public ::testing::TestWithParam<AfterCase> {};

TEST_P(AllocateAfter, InsertsBehindTheOpenerOrAppends) {
  BrowserTables tables;
  // The next number comes from last_id, so 3 gives 4 wherever the tab is inserted. Tab 1 starts as
  // active to show that the new tab takes over.
  tables.project_table["k"] = BrowserProject{.order = {1, 2, 3}, .active = 1, .last_id = 3};
  EXPECT_EQ(allocate_tab_id(tables, "k", GetParam().after), 4u);
  EXPECT_EQ(tables.project_table["k"].order, GetParam().order);
  EXPECT_EQ(tables.project_table["k"].active, 4u);
}

// Behind tab 2 the list becomes {1, 2, 4, 3}. Tab 9 is not listed, so the new tab goes to the end,
// as it does with no opener.
INSTANTIATE_TEST_SUITE_P(Cases, AllocateAfter,
                         ::testing::Values(AfterCase{2, {1, 2, 4, 3}}, AfterCase{3, {1, 2, 3, 4}},
                                           AfterCase{1, {1, 4, 2, 3}}, AfterCase{9, {1, 2, 3, 4}},
                                           AfterCase{std::nullopt, {1, 2, 3, 4}}));

TEST(AllocateTabId, NeverHandsANumberOutTwice) {
  Browsers browsers;
  EXPECT_EQ(new_tab_after(browsers, "k", std::nullopt), 1u);
  // Closing every tab leaves the entry and its last number.
  browsers.tables.lock()->project_table["k"].order.clear();
  browsers.tables.lock()->project_table["k"].active.reset();
  // The list is empty, yet the number is 2, since it follows last_id and not the list. Reusing 1
  // would give the new tab the label of the closed one.
  EXPECT_EQ(new_tab_after(browsers, "k", std::nullopt), 2u);
  EXPECT_EQ(new_tab_after(browsers, "other", std::nullopt), 1u) << "each project counts on its own";
}

TEST(TabRecords, EventsChangeOnlyRecordedTabs) {
  Browsers browsers;
  browsers.tables.lock()->tab_table["pv-k-1"] = BrowserTab{.url = "about:blank", .title = "", .loading = false};
  set_tab_url(browsers, "pv-k-1", "https://a.example/", true);
  set_tab_title(browsers, "pv-k-1", "A");
  set_tab_url(browsers, "pv-k-1", "https://b.example/", false);
  // "pv-k-2" has no record, so this event and the title below must leave the table as it is.
  set_tab_url(browsers, "pv-k-2", "https://gone.example/", true);
  set_tab_title(browsers, "pv-k-2", "Gone");
  // The guard is held to the end of the test, so it is taken after the last event function has
  // run.
  auto tables = browsers.tables.lock();
  ASSERT_EQ(tables->tab_table.size(), 1u) << "no record is made for an unknown label";
  const BrowserTab& tab = tables->tab_table.at("pv-k-1");
  EXPECT_EQ(tab.url, "https://b.example/");
  EXPECT_EQ(tab.title, "A") << "a page load keeps the title";
  EXPECT_FALSE(tab.loading);
}

class TabWebview : public ::testing::Test {
 protected:
  testing::FakeApp fake;
  const std::string key = project_key("p");
};

TEST_F(TabWebview, IsTheActiveTabsWebViewWhenItExists) {
  EXPECT_EQ(tab_webview(*fake.app, "p"), std::nullopt) << "no project";
  // Fills the table only. Tabs 1 and 2 are listed, but neither has a web view yet.
  fake.app->state<Browsers>().tables.lock()->project_table[key] =
      BrowserProject{.order = {1, 2}, .active = 2, .last_id = 2};
  EXPECT_EQ(tab_webview(*fake.app, "p"), std::nullopt) << "the active tab's web view was never made";
  fake.platform.add_window(tab_label(key, 1));
  EXPECT_EQ(tab_webview(*fake.app, "p"), std::nullopt) << "only the active tab counts";
  fake.platform.add_window(tab_label(key, 2));
  EXPECT_EQ(tab_webview(*fake.app, "p"), tab_label(key, 2));
  // The key is case-sensitive, so "P" finds no entry although "p" has an open tab.
  EXPECT_EQ(tab_webview(*fake.app, "P"), std::nullopt) << "another project";
}

TEST(HideOtherTabs, HidesTabsOfEveryProjectAndNothingElse) {
  testing::FakeApp fake;
  // The windows differ only in their labels. Everything starting with "pv-" must be hidden except
  // the tab passed in, whatever its project.
  for (const char* label : {"main", "popup-0", "pv-a-1", "pv-a-2", "pv-a-3", "pv-b-1"}) fake.platform.add_window(label);
  hide_other_tabs(fake.platform, "pv-a-2");
  auto hidden = fake.platform.hidden_webviews();
  // The order in which tabs are hidden is not part of the rule, so it is sorted away.
  std::sort(hidden.begin(), hidden.end());
  EXPECT_EQ(hidden, (std::vector<std::string>{"pv-a-1", "pv-a-3", "pv-b-1"}));
}

}  // namespace
}  // namespace sorv
