/*
 * Sends update commands through the command router and checks both the recorded answer and the
 * Updates state behind it. Tests set the phase or the poll time in that state before a call and
 * read it afterwards. The fake application has updates off, so the test of wake signals builds its
 * own Updates with a channel and calls update_check directly.
 */
#include <gtest/gtest.h>

#include "lib/command_router.hpp"
#include "support/fake_platform.hpp"
#include "support/recording_answer.hpp"
#include "updates/update_state.hpp"

namespace sorv {
namespace {

using namespace std::chrono_literals;

class UpdateCommands : public ::testing::Test {
 protected:
  // Handled and answered are separate results: a restarting call is handled but gets no answer,
  // and an unknown name gets neither.
  struct Answered {
    bool handled;
    std::shared_ptr<testing::RecordingAnswer> answer;
  };
  Answered call(const char* command, const char* arguments = "{}") {
    // Shared, so the test can still read the answer after the call object is gone.
    auto answer = std::make_shared<testing::RecordingAnswer>();
    bool handled = command_router(CommandCall{command, Json::parse(arguments), "main", fake.app, answer});
    return {handled, answer};
  }
  Updates& updates() { return fake.app->state<Updates>(); }

  testing::FakeApp fake;
};

TEST_F(UpdateCommands, StateAnswersWithSortedKeysAndRecordsThePoll) {
  // Before the first update_state call there is no poll, and that must not count as a recent one.
  EXPECT_FALSE(recently_polled(updates()));
  auto answered = call("update_state", R"({"ignored":1})");
  ASSERT_TRUE(answered.handled);
  ASSERT_TRUE(answered.answer->resolved());
  EXPECT_EQ(json_text(*answered.answer->resolved()),
            R"({"current":"2.5.2","enabled":false,"phase":{"state":"idle"}})");
  EXPECT_TRUE(recently_polled(updates()));
}

TEST_F(UpdateCommands, PhaseKeysComeOutSorted) {
  // The keys go in unsorted, and a null total has to stay in the text instead of being left out.
  set_update_phase(updates(), Json{{"state", "downloading"}, {"version", "2.6.0"}, {"got", 10}, {"total", nullptr}});
  auto answered = call("update_state");
  EXPECT_EQ(json_text(answered.answer->resolved()->at("phase")),
            R"({"got":10,"state":"downloading","total":null,"version":"2.6.0"})");
}

TEST_F(UpdateCommands, CheckIsFalseWhenUpdatesAreOff) {
  auto answered = call("update_check", R"({"x":1})");
  EXPECT_TRUE(answered.handled);
  // An answer of false, which is different from no answer at all.
  EXPECT_EQ(answered.answer->resolved(), Json(false));
  EXPECT_EQ(json_text(*updates().phase.lock()), R"({"state":"idle"})");
}

TEST(UpdateCheck, WakesTheLoopWhenUpdatesAreOn) {
  auto [sender, receiver] = make_wake_channel();
  Updates updates(Json{{"state", "idle"}}, std::move(sender), true);
  EXPECT_TRUE(update_check(updates));
  EXPECT_TRUE(update_check(updates));
  // Each check queues a signal; a check that sent none fails here after the
  // patience instead of hanging.
  EXPECT_TRUE(receiver.wait_for(10s));
  // A zero wait accepts only what is already queued, so the second signal must have been kept
  // beside the first.
  EXPECT_TRUE(receiver.wait_for(0s));
  EXPECT_FALSE(receiver.wait_for(0s)) << "two checks, two signals";
  // The loop drains what is left after a wait, so that many checks make one cycle.
  EXPECT_TRUE(update_check(updates));
  EXPECT_TRUE(update_check(updates));
  // Two signals are queued here; drain removes both, so the next wait finds nothing.
  receiver.drain();
  EXPECT_FALSE(receiver.wait_for(0s));
}

struct RestartCase {
  const char* state;
  bool restarts;
};

class UpdateRestart : public UpdateCommands, public ::testing::WithParamInterface<RestartCase> {};

// Updates are off in this application, yet a ready phase still restarts: here the phase decides.
TEST_P(UpdateRestart, OnlyAReadyPhaseRestarts) {
  set_update_phase(updates(), Json{{"state", GetParam().state}});
  auto answered = call("update_restart");
  EXPECT_TRUE(answered.handled);
  EXPECT_EQ(fake.platform.restarts(), GetParam().restarts ? 1 : 0);
  if (GetParam().restarts) {
    EXPECT_EQ(answered.answer->answers(), 0) << "a restarting call gets no answer";
  } else {
    EXPECT_EQ(answered.answer->resolved(), Json(false));
  }
}

// The state is matched exactly, so a capital letter or a trailing space is enough to refuse the
// restart.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateRestart,
                         ::testing::Values(RestartCase{"ready", true}, RestartCase{"Ready", false},
                                           RestartCase{"ready ", false}, RestartCase{"idle", false},
                                           RestartCase{"downloading", false}));

TEST_F(UpdateCommands, RecentlyPolledCountsWholeSeconds) {
  const auto polled = std::chrono::steady_clock::now();
  *updates().last_poll.lock() = polled;
  // 89.9 s is cut to 89 and stays under the limit of 90; the next line reaches it.
  EXPECT_TRUE(recently_polled(updates(), polled + 89900ms));
  EXPECT_FALSE(recently_polled(updates(), polled + 90s));
  // Here the given time lies 5 s before the poll, and the negative difference is taken as zero,
  // hence recent.
  EXPECT_TRUE(recently_polled(updates(), polled - 5s)) << "elapsed time never counts below zero";
}

TEST_F(UpdateCommands, UnknownNamesAreLeftToTheBridge) {
  // One letter longer than a real command: names must match whole, and the answer is left
  // untouched for whoever handles the call next.
  auto unknown = call("update_states");
  EXPECT_FALSE(unknown.handled);
  EXPECT_EQ(unknown.answer->answers(), 0);
}

}  // namespace
}  // namespace sorv
