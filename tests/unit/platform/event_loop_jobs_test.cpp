/*
 * Tests how EventLoopJobs carries jobs and answers between threads, with the test's own thread as
 * the loop that calls run_pending and end. Other threads post jobs, or ask and block until a reply
 * comes. The parameterized test goes through the ways such a wait can finish, with an answer or
 * with an error. After end(), jobs are refused and those still queued are destroyed without
 * running.
 */
#include "platform/event_loop_jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace sorv {
namespace {

using namespace std::chrono_literals;

// The test's thread plays the event loop.
class EventLoop : public ::testing::Test {
 protected:
  EventLoopJobs jobs{[this] { ++wakes; }};
  std::atomic<int> wakes = 0;

  // Waits, a bounded while, for another thread's job to arrive.
  bool wait_for_jobs(std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (jobs.pending() < count) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

TEST_F(EventLoop, JobsRunOnTheLoopInTheirOrder) {
  std::vector<int> ran;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(jobs.post([&ran, i] { ran.push_back(i); }));
  });
  poster.join();
  EXPECT_TRUE(ran.empty()) << "nothing runs on the thread that hands a job over";
  // Three posts give one wake, because only the first finds the queue empty.
  EXPECT_EQ(wakes, 1) << "the loop is woken when the first job arrives";
  jobs.run_pending();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));

  // A job that a job posts waits for the next round.
  jobs.post([&] { jobs.post([&] { ran.push_back(4); }); ran.push_back(3); });
  jobs.run_pending();
  EXPECT_EQ(ran.size(), 4u);
  jobs.run_pending();
  EXPECT_EQ(ran.back(), 4);
  // One wake for the first three jobs, one for the job posted from the test, and one for the job
  // posted while that one ran.
  EXPECT_EQ(wakes, 3);
}

// How an answer that a thread waits for ends.
enum class Ending { answered, job_dropped_at_end, reply_dropped, never_answered_before_end, asked_after_end };

struct EndingCase {
  const char* name;
  Ending ending;
  Result<int> answer;
};

class AnswerEnding : public EventLoop, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(AnswerEnding, TheWaiterAlwaysWakes) {
  const Ending ending = GetParam().ending;
  std::atomic<bool> job_ran = false;
  std::optional<EventLoopJobs::Reply<Result<int>>> kept;  // by the loop's thread alone
  // Ended before the asking thread starts, so the request is certain to meet an ended loop.
  if (ending == Ending::asked_after_end) jobs.end();

  auto asked = std::async(std::launch::async, [&]() -> Result<int> {
    if (ending == Ending::answered || ending == Ending::job_dropped_at_end || ending == Ending::asked_after_end) {
      return jobs.ask<Result<int>>([&]() -> Result<int> {
        job_ran = true;
        return 7;
      });
    }
    // A reply that the loop keeps past its job, as a read that the web
    // engine answers later does.
    auto [reply, waiter] = jobs.make_reply<Result<int>>();
    // The job owns the reply. It is mutable because keeping the reply moves it out of the capture;
    // in the case reply_dropped it stays there and is destroyed unanswered along with the job,
    // which must wake the waiter.
    jobs.post([&, reply = std::move(reply)]() mutable {
      job_ran = true;
      if (ending == Ending::never_answered_before_end) kept.emplace(std::move(reply));
    });
    return waiter.wait();
  });

  if (ending != Ending::asked_after_end) {
    // The job must be queued before the loop acts. A run_pending on a queue still empty would do
    // nothing, and the asking thread would then wait for a round that never comes.
    ASSERT_TRUE(wait_for_jobs(1));
    switch (ending) {
      case Ending::answered:
      case Ending::reply_dropped:
        jobs.run_pending();
        break;
      case Ending::job_dropped_at_end:
        jobs.end();
        break;
      case Ending::never_answered_before_end:
        jobs.run_pending();
        EXPECT_EQ(asked.wait_for(50ms), std::future_status::timeout) << "still waiting while the loop runs";
        // The kept reply is still alive and unanswered, so only the end of the loop can release
        // the waiter here.
        jobs.end();
        break;
      case Ending::asked_after_end:
        break;
    }
  }
  ASSERT_EQ(asked.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(asked.get(), GetParam().answer);
  // Two endings leave the job unrun: it was dropped from the queue, or it was refused. In the
  // others it ran, even where no answer came of it.
  EXPECT_EQ(job_ran, ending != Ending::job_dropped_at_end && ending != Ending::asked_after_end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerEnding,
    ::testing::Values(EndingCase{"Answered", Ending::answered, 7},
                      EndingCase{"JobDroppedAtTheEnd", Ending::job_dropped_at_end, failure("the program is ending")},
                      EndingCase{"ReplyDropped", Ending::reply_dropped, failure("the event loop dropped the request")},
                      EndingCase{"NeverAnsweredBeforeTheEnd", Ending::never_answered_before_end,
                                 failure("the program is ending")},
                      EndingCase{"AskedAfterTheEnd", Ending::asked_after_end, failure("the program is ending")}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

TEST_F(EventLoop, AfterTheEndJobsAreRefusedAndDroppedUnrun) {
  bool ran = false;
  // Each job captures a copy of this pointer, so a count back at 1 proves that the job itself was
  // destroyed, not merely skipped.
  auto held = std::make_shared<int>(0);
  jobs.post([&ran, held] { ran = true; });
  jobs.end();
  EXPECT_EQ(held.use_count(), 1) << "a queued job is dropped at the end";
  EXPECT_FALSE(jobs.post([&ran, held] { ran = true; }));
  EXPECT_EQ(held.use_count(), 1) << "a refused job is dropped at once";
  jobs.run_pending();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(jobs.has_ended());
  EXPECT_EQ(jobs.pending(), 0u);
}

}  // namespace
}  // namespace sorv
