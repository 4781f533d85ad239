/*
 * Checks how a notice in JSON becomes a desktop notification, how its open target is remembered,
 * and how that target is later passed to the page in window main by a script. The fixture reads
 * and writes the LastNotice state directly, and tests pass a chosen time to open_last_notice, so
 * none has to wait for a notice to age. One test feeds notices through EngineWatch as raw output.
 * The welcome tests use a real temporary folder, because the marker that stops a second welcome is
 * an entry on disk.
 */
#include "lib/notices.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/engine_watch.hpp"
#include "lib/last_notice.hpp"
#include "support/fake_platform.hpp"

namespace sorv {
namespace {

using namespace std::chrono_literals;

class NoticesTest : public ::testing::Test {
 protected:
  // Window main exists from the start; the test that needs it gone removes it.
  NoticesTest() { fake.platform.add_window("main"); }

  std::optional<StoredNotice> stored() { return *fake.app->state<LastNotice>().notice.lock(); }
  // The time defaults to the moment of the call, so a notice stored without one is fresh and
  // cannot be dropped for its age.
  void store(std::string target, std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now()) {
    *fake.app->state<LastNotice>().notice.lock() = StoredNotice{at, std::move(target)};
  }

  testing::FakeApp fake;
};

struct NoticeCase {
  const char* name;
  bool focused;
  const char* text;
  bool notifies;
  // The stored target afterwards; "earlier" means the one stored before stays.
  const char* target_after;
};

// Joins the fixture with the parameter interface, so the table rows get the same window and
// helpers as the plain tests.
class NoticeTable : public NoticesTest, public ::testing::WithParamInterface<NoticeCase> {};

constexpr const char* earlier = "earlier";

TEST_P(NoticeTable, NotifiesAndRemembers) {
  const NoticeCase& c = GetParam();
  // Five seconds back, so that a notice stored anew during the test would carry a visibly
  // different time.
  const auto earlier_time = std::chrono::steady_clock::now() - 5s;
  store(earlier, earlier_time);
  fake.platform.set_focus("main", c.focused);

  handle_notice(fake.app, c.text);

  auto notifications = fake.platform.notifications();
  EXPECT_EQ(notifications.size(), c.notifies ? 1u : 0u);
  // The size check above does not stop the test, so this guards the index when a notification is
  // missing.
  if (c.notifies && !notifications.empty()) {
    // These texts are fixed, so a row that notifies must use them. The markup characters in the
    // body have to arrive unchanged.
    EXPECT_EQ(notifications[0].title, "Run finished");
    EXPECT_EQ(notifications[0].body, "Agent <b> & co");
  }
  auto after = stored();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->open_target, c.target_after);
  // The std::string makes this a comparison of text; two plain pointers would be compared by
  // address. An unchanged time then shows that the entry was not written again.
  if (c.target_after == std::string(earlier)) {
    EXPECT_EQ(after->arrived, earlier_time);
  }
}

// Notifying and remembering are decided separately: no_open, only_root and open_not_object notify
// but keep the earlier target, while body_number has a complete target and does neither. In
// complete_unfocused the stored target has agent before root, whatever the input order, and the
// extra key x does not stop the notice. In two_values a valid object is refused because another
// value follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeTable,
    ::testing::Values(
        NoticeCase{"complete_unfocused", false,
                   R"( {"title":"Run finished","body":"Agent <b> & co","open":{"root":"r/1","agent":"a\"1"},"x":1} )",
                   true, R"({"agent":"a\"1","root":"r/1"})"},
        NoticeCase{"focused_does_nothing", true,
                   R"({"title":"Run finished","body":"Agent <b> & co","open":{"root":"r","agent":"a"}})", false, earlier},
        NoticeCase{"no_open", false, R"({"title":"Run finished","body":"Agent <b> & co"})", true, earlier},
        NoticeCase{"only_root", false, R"({"title":"Run finished","body":"Agent <b> & co","open":{"root":"r"}})",
                   true, earlier},
        NoticeCase{"open_not_object", false, R"({"title":"Run finished","body":"Agent <b> & co","open":"r"})", true,
                   earlier},
        NoticeCase{"body_number", false, R"({"title":"Run finished","body":5,"open":{"root":"r","agent":"a"}})",
                   false, earlier},
        NoticeCase{"not_json", false, R"({"title":"Run finished",)", false, earlier},
        NoticeCase{"two_values", false, R"({"title":"a","body":"b"} {})", false, earlier},
        NoticeCase{"empty", false, "", false, earlier},
        NoticeCase{"array", false, R"([1,2])", false, earlier}),
    [](const auto& info) { return std::string(info.param.name); });

// Focus is set to true first, so the notification shows that the failed query is not read as
// focused.
TEST_F(NoticesTest, FailedFocusQueryCountsAsUnfocused) {
  fake.platform.set_focus("main", true);
  fake.platform.fail_focus_query(true);
  handle_notice(fake.app, R"({"title":"t","body":"b"})");
  EXPECT_EQ(fake.platform.notifications().size(), 1u);
}

// A key with an empty string is not treated as a missing key: the notice is shown and its target
// is stored.
TEST_F(NoticesTest, EmptyStringsCountAsStrings) {
  handle_notice(fake.app, R"({"title":"","body":"","open":{"root":"","agent":""}})");
  EXPECT_EQ(fake.platform.notifications().size(), 1u);
  EXPECT_EQ(stored()->open_target, R"({"agent":"","root":""})");
}

TEST_F(NoticesTest, LastNoticeOpensWithinSixtySecondsOnce) {
  const auto arrived = std::chrono::steady_clock::now();
  store(R"({"agent":"a","root":"r"})", arrived);
  // Exactly 60 s still counts as in time; the next test goes one nanosecond further.
  open_last_notice(fake.app, arrived + 60s);
  auto scripts = fake.platform.scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].label, "main");
  // The stored JSON goes into the script as it is. The check before the call makes the script do
  // nothing on a page that has not defined sorvOpen.
  EXPECT_EQ(scripts[0].source, R"(window.sorvOpen && window.sorvOpen({"agent":"a","root":"r"}))");

  open_last_notice(fake.app, arrived + 61s);
  EXPECT_EQ(fake.platform.scripts().size(), 1u) << "a second focus gain calls nothing";
}

TEST_F(NoticesTest, LastNoticeOlderThanSixtySecondsIsDropped) {
  const auto arrived = std::chrono::steady_clock::now();
  store("{}", arrived);
  // The age is compared at full resolution: cut to whole seconds, this would be 60 and still pass.
  open_last_notice(fake.app, arrived + 60s + 1ns);
  EXPECT_TRUE(fake.platform.scripts().empty());
  EXPECT_FALSE(stored());
}

// The notice is given up even though no script could run, so a window made later does not open it.
TEST_F(NoticesTest, WithoutMainWebViewTheNoticeIsGone) {
  store("{}");
  fake.platform.remove_window("main");
  open_last_notice(fake.app);
  EXPECT_TRUE(fake.platform.scripts().empty());
  EXPECT_FALSE(stored());
}

// Three notices go in and two come out. The first starts the output, the second follows other text
// on its line, and the third follows a line break inside the same piece and counts without a line
// end of its own.
TEST_F(NoticesTest, WatcherHandsNoticeLinesOnOnlyAtALineStart) {
  EngineWatch watch(fake.app);
  const std::string notice = std::string(notice_marker) + R"({"title":"t","body":"b"})";
  watch.on_output(notice + "\r\n");
  watch.on_output("text " + notice + "\n");
  watch.on_output("first\n" + notice);
  EXPECT_EQ(fake.platform.notifications().size(), 2u);
  EXPECT_EQ(watch.tail(), notice + "\r\n" + "text " + notice + "\n" + "first\n" + notice)
      << "notice lines before the office also feed the tail";
}

class WelcomeTest : public NoticesTest {
 protected:
  WelcomeTest() {
    folder = std::filesystem::temp_directory_path() /
             ("sorv-welcome-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same seed and test name may have left; an old marker
    // would suppress the welcome.
    std::filesystem::remove_all(folder);
    fake.platform.set_app_data_folder(folder / "dev.sorv.office");
  }
  ~WelcomeTest() override { std::filesystem::remove_all(folder); }
  std::filesystem::path marker() const { return folder / "dev.sorv.office" / "welcomed-notifications"; }

  std::filesystem::path folder;
};

TEST_F(WelcomeTest, ShownOnceThenMarked) {
  welcome_notification(fake.app);
  auto shown = fake.platform.notifications();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, welcome_title);
  EXPECT_EQ(shown[0].body, welcome_body);
  EXPECT_TRUE(std::filesystem::is_regular_file(marker()));
  // The marker carries no content; its existence is the whole record.
  EXPECT_EQ(std::filesystem::file_size(marker()), 0u);

  welcome_notification(fake.app);
  EXPECT_EQ(fake.platform.notifications().size(), 1u);
}

TEST_F(WelcomeTest, NotMarkedWhenItCannotBeShown) {
  fake.platform.fail_notifications(true);
  welcome_notification(fake.app);
  // The marker may be written only after the notification was shown, or a failed first attempt
  // would suppress the welcome for good.
  EXPECT_FALSE(std::filesystem::exists(marker()));
  fake.platform.fail_notifications(false);
  welcome_notification(fake.app);
  EXPECT_EQ(fake.platform.notifications().size(), 1u);
}

TEST_F(WelcomeTest, AnythingAtTheMarkerPathCounts) {
  // A folder stands where the file would be: the check asks whether the path exists, not what it
  // is.
  std::filesystem::create_directories(marker());
  welcome_notification(fake.app);
  EXPECT_TRUE(fake.platform.notifications().empty());
}

}  // namespace
}  // namespace sorv
