// The cookie commands wait on a worker for the event loop. Here the test plays
// the event loop and holds their jobs back, so that a tab can close, or the
// loop end, before a read has its turn: every call must still answer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "browser/project_key.hpp"
#include "browser/tab_commands.hpp"
#include "lib/command_router.hpp"
#include "support/fake_platform.hpp"
#include "support/recording_answer.hpp"

namespace sorv {
namespace {

enum class BeforeTheRead { nothing, tab_closes, loop_ends };

struct RaceCase {
  const char* name;
  const char* command;
  const char* arguments;
  BeforeTheRead before;
  const char* answer;
};

const std::string tab = tab_label(project_key("p"), 1);
const std::string gone = "rejected: no web view labelled " + tab;

class CookieRace : public ::testing::TestWithParam<RaceCase> {
 protected:
  CookieRace() {
    fake.platform.add_window("main");
    fake.platform.hold_jobs();
    EXPECT_TRUE(browser_show(fake.app, "p", std::nullopt, std::nullopt, std::nullopt, Rect{}));
    fake.platform.set_cookies(tab, {Cookie{.name = "c", .value = "v", .domain = "example.com"}});
  }

  std::shared_ptr<testing::RecordingAnswer> call(const char* command, const char* arguments) {
    auto answer = std::make_shared<testing::RecordingAnswer>();
    EXPECT_TRUE(command_router(CommandCall{command, Json::parse(arguments), "main", fake.app, answer}));
    return answer;
  }

  // A bounded wait, so that a call that never answers fails the test
  // instead of hanging it.
  static std::string answer_of(const testing::RecordingAnswer& answer) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answer.answers() == 0) {
      if (std::chrono::steady_clock::now() > give_up) return "no answer";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (auto rejected = answer.rejected()) return "rejected: " + *rejected;
    return json_text(*answer.resolved());
  }

  testing::FakeApp fake;
};

TEST_P(CookieRace, EveryCallAnswers) {
  const RaceCase& race = GetParam();
  auto answer = call(race.command, race.arguments);
  ASSERT_TRUE(fake.platform.wait_for_held_jobs(1)) << "the read waits for the event loop";
  EXPECT_EQ(answer->answers(), 0);

  switch (race.before) {
    case BeforeTheRead::nothing:
      fake.platform.run_held_jobs();
      break;
    case BeforeTheRead::tab_closes:
      // An inline command: it runs on the event loop, ahead of the held read.
      EXPECT_EQ(browser_close_tab(fake.app, "p", 1), Json({{"active", nullptr}}));
      fake.platform.run_held_jobs();
      break;
    case BeforeTheRead::loop_ends:
      fake.platform.end_event_loop();
      break;
  }
  EXPECT_EQ(answer_of(*answer), race.answer);
  EXPECT_EQ(answer->answers(), 1);

  // No worker is left waiting: a later read answers too, and once the loop
  // has ended it fails at once.
  fake.platform.run_held_jobs();  // what the first call handed over (a deletion)
  auto later = call("browser_cookies", R"({"project":"p","url":"example.com"})");
  if (race.before == BeforeTheRead::loop_ends) {
    EXPECT_EQ(answer_of(*later), "rejected: the program is ending");
    EXPECT_EQ(fake.platform.held_jobs(), 0u);
  } else {
    if (race.before == BeforeTheRead::nothing) {
      ASSERT_TRUE(fake.platform.wait_for_held_jobs(1));
      fake.platform.run_held_jobs();
    }
    EXPECT_NE(answer_of(*later), "no answer");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CookieRace,
    ::testing::Values(
        RaceCase{"CookiesRead", "browser_cookies", R"({"project":"p","url":"example.com"})", BeforeTheRead::nothing,
                 R"([{"domain":"example.com","expires":null,"httpOnly":false,"name":"c","path":null,)"
                 R"("sameSite":null,"secure":false,"value":"v"}])"},
        RaceCase{"CookiesTabCloses", "browser_cookies", R"({"project":"p","url":"example.com"})",
                 BeforeTheRead::tab_closes, gone.c_str()},
        RaceCase{"CookiesLoopEnds", "browser_cookies", R"({"project":"p","url":"example.com"})",
                 BeforeTheRead::loop_ends, "rejected: the program is ending"},
        RaceCase{"ForgetRead", "browser_forget", R"({"project":"p","host":"example.com"})", BeforeTheRead::nothing,
                 "1"},
        RaceCase{"ForgetTabCloses", "browser_forget", R"({"project":"p","host":"example.com"})",
                 BeforeTheRead::tab_closes, gone.c_str()},
        RaceCase{"ForgetLoopEnds", "browser_forget", R"({"project":"p","host":"example.com"})",
                 BeforeTheRead::loop_ends, "rejected: the program is ending"}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

TEST_F(CookieRace, ADeletionHandedOverIsDroppedWhenItsTabClosesFirst) {
  auto answer = call("browser_forget", R"({"project":"p","host":"example.com"})");
  ASSERT_TRUE(fake.platform.wait_for_held_jobs(1));
  fake.platform.run_held_jobs();
  // Counted when handed over, before the deletion has run.
  EXPECT_EQ(answer_of(*answer), "1");
  EXPECT_EQ(fake.platform.held_jobs(), 1u);
  browser_close_tab(fake.app, "p", 1);
  fake.platform.run_held_jobs();
  EXPECT_TRUE(fake.platform.deleted_cookies().empty());
}

}  // namespace
}  // namespace sorv
