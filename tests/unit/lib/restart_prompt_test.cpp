/*
 * Checks when the restart prompt appears after an update and what its two answers do. The fixture
 * puts the Updates state in the ready phase, polled() backdates the page's last poll, and prompt()
 * runs the prompt until the runtime is idle, after which the recorded message boxes can be
 * counted. Tests answer a box themselves by calling its on_answer.
 */
#include "updates/restart_prompt.hpp"

#include <gtest/gtest.h>

#include "support/fake_platform.hpp"
#include "updates/update_state.hpp"

namespace sorv {
namespace {

using namespace std::chrono_literals;

class RestartPromptTest : public ::testing::Test {
 protected:
  // update_restart needs the ready phase, so every test begins in it.
  RestartPromptTest() { set_update_phase(updates(), Json{{"state", "ready"}, {"version", "2.6.0"}, {"notes", ""}}); }

  // Runs the prompt to its end; it never waits for the answer.
  void prompt(std::chrono::nanoseconds delay = 0s) {
    spawn_update_prompt(fake.app, "2.6.0", delay);
    // The prompt runs on the runtime; counting boxes before it is idle could miss one.
    fake.app->runtime().wait_idle();
  }
  void polled(std::chrono::steady_clock::duration ago) {
    *updates().last_poll.lock() = std::chrono::steady_clock::now() - ago;
  }
  Updates& updates() { return fake.app->state<Updates>(); }

  testing::FakeApp fake;
};

TEST_F(RestartPromptTest, OffersTheRestartWhenThePageNeverPolled) {
  prompt();
  auto boxes = fake.platform.message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].box.title, "Update ready");
  EXPECT_EQ(boxes[0].box.text, "SORV Office 2.6.0 is installed. Restart now to use it? Agents at work keep running.");
  EXPECT_EQ(boxes[0].box.affirmative_label, "Restart now");
  EXPECT_EQ(boxes[0].box.cancel_label, "Later");
  EXPECT_EQ(fake.platform.restarts(), 0) << "the prompt does not wait for the answer";
}

struct PollCase {
  std::chrono::milliseconds ago;
  bool offered;
};

void PrintTo(const PollCase& c, std::ostream* out) { *out << "polled " << c.ago.count() << " ms ago"; }

class RestartPromptAfterPoll : public RestartPromptTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(RestartPromptAfterPoll, IsLeftToAPageThatPolledWithin90Seconds) {
  polled(GetParam().ago);
  prompt();
  EXPECT_EQ(fake.platform.message_boxes().size(), GetParam().offered ? 1u : 0u);
}

// The limit lies between 89 s and 90 s, and 90 s is already too old. The 89 s row leaves one
// second for the test itself to run.
INSTANTIATE_TEST_SUITE_P(Cases, RestartPromptAfterPoll,
                         ::testing::Values(PollCase{0ms, false}, PollCase{30s, false}, PollCase{89s, false},
                                           PollCase{90s, true}, PollCase{600s, true}));

TEST_F(RestartPromptTest, ThePollIsJudgedAfterTheDelay) {
  // Recent when the prompt starts, 90 s old once its delay is over.
  polled(89500ms);
  // The age is 89.5 s at the start and at least 90.1 s after the delay. Judged at the start, the
  // poll would count as recent and no box would appear.
  prompt(600ms);
  EXPECT_EQ(fake.platform.message_boxes().size(), 1u);
}

TEST_F(RestartPromptTest, RestartNowRestartsAndLaterLeavesTheUpdateReady) {
  prompt();
  auto boxes = fake.platform.message_boxes();
  ASSERT_EQ(boxes.size(), 1u);

  boxes[0].on_answer(false);
  EXPECT_EQ(fake.platform.restarts(), 0);
  EXPECT_EQ(json_text(*updates().phase.lock()), R"({"notes":"","state":"ready","version":"2.6.0"})");
  // The page can still ask for the restart itself.
  EXPECT_EQ(update_restart(fake.app, updates()), std::nullopt) << "a restarting call gets no answer";
  EXPECT_EQ(fake.platform.restarts(), 1);

  // The fake only counts restarts and the test carries on, so the same box can be answered again
  // and the count goes from 1 to 2.
  boxes[0].on_answer(true);
  EXPECT_EQ(fake.platform.restarts(), 2);
}

}  // namespace
}  // namespace sorv
