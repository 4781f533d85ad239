#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/task_runtime.hpp"

namespace sorv::tasks {
namespace {

using namespace std::chrono_literals;

// What a receiving task took, and whether it saw the channel end.
class Taken {
 public:
  void add(int value) {
    std::lock_guard lock(mutex_);
    values_.push_back(value);
    changed_.notify_all();
  }
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  // Waits until the task has ended and gives what it took.
  std::vector<int> after_end() {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, 10s, [&] { return ended_; })) << "the receiving task did not end";
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> values_;
  bool ended_ = false;
};

Task receive_all(Channel<int>& channel, Taken& taken) {
  while (std::optional<int> value = co_await channel.receive()) taken.add(*value);
  taken.end();
}

std::size_t weight_is_value(const int& value) { return static_cast<std::size_t>(value); }

// A thread that sends values one after another and counts those sent.
class Sender {
 public:
  Sender(Channel<int>& channel, std::vector<int> values, bool close_after = true)
      : thread_([this, &channel, values = std::move(values), close_after] {
          for (int value : values) {
            if (!channel.send(value)) break;
            ++sent_;
          }
          if (close_after) channel.close();
          done_ = true;
        }) {}
  ~Sender() { join(); }

  // Waits until count values are sent, and then a little longer, to see
  // whether the sender goes on past them.
  int sent_after_reaching(int count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (sent_ < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    return sent_;
  }
  bool done() const { return done_; }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<int> sent_ = 0;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

TEST(Channel, UnboundedNeverHoldsTheSenderBack) {
  Runtime runtime(1);
  Channel<int> channel(runtime);
  for (int value = 0; value < 1000; ++value) ASSERT_TRUE(channel.send(value));
  channel.close();
  EXPECT_FALSE(channel.send(1000)) << "a value sent after close is dropped";
  Taken taken;
  runtime.spawn(receive_all(channel, taken));
  std::vector<int> expected(1000);
  for (int value = 0; value < 1000; ++value) expected[static_cast<std::size_t>(value)] = value;
  EXPECT_EQ(taken.after_end(), expected);
}

TEST(Channel, BoundedHoldsTheSenderBackUntilTheReceiverTakes) {
  Runtime runtime(1);
  Channel<int> channel(runtime, 4, weight_is_value);
  // Weights 1, 1, 2 fill the capacity of 4; the next send waits.
  Sender sender(channel, {1, 1, 2, 3, 1, 1});
  EXPECT_EQ(sender.sent_after_reaching(3), 3) << "the sender must wait while the channel is full";
  EXPECT_FALSE(sender.done());

  Taken taken;
  runtime.spawn(receive_all(channel, taken));
  EXPECT_EQ(taken.after_end(), (std::vector<int>{1, 1, 2, 3, 1, 1})) << "everything, in order";
}

TEST(Channel, AValueHeavierThanTheCapacityPassesAlone) {
  Runtime runtime(1);
  Channel<int> channel(runtime, 4, weight_is_value);
  Sender sender(channel, {9, 1});
  EXPECT_EQ(sender.sent_after_reaching(1), 1) << "the heavy value is taken, and fills the channel";
  Taken taken;
  runtime.spawn(receive_all(channel, taken));
  EXPECT_EQ(taken.after_end(), (std::vector<int>{9, 1}));
}

TEST(Channel, ClosingReleasesABlockedSender) {
  Runtime runtime(1);
  Channel<int> channel(runtime, 2, weight_is_value);
  Sender sender(channel, {2, 1, 1}, false);
  EXPECT_EQ(sender.sent_after_reaching(1), 1);
  // The receiver goes away without taking anything: the sender must not wait
  // for room any longer, and what it sends is dropped.
  channel.close();
  sender.join();
  EXPECT_TRUE(sender.done());
}

}  // namespace
}  // namespace sorv::tasks
