#pragma once
// The wake channel: an unbounded queue of empty signals with any number of
// senders and one receiver. Sending never blocks; a signal sent after the
// receiver is gone is dropped.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace sorv {

namespace wake_detail {
struct Shared {
  std::mutex mutex;
  std::condition_variable signalled;
  std::size_t queued = 0;
  std::size_t senders = 0;
  bool receiver_alive = true;
};
}  // namespace wake_detail

class WakeSender {
 public:
  explicit WakeSender(std::shared_ptr<wake_detail::Shared> shared);
  WakeSender(const WakeSender& other);
  WakeSender(WakeSender&& other) noexcept;
  WakeSender& operator=(WakeSender other) noexcept;
  ~WakeSender();

  // False when the receiver is gone.
  bool send();

 private:
  std::shared_ptr<wake_detail::Shared> shared_;
};

class WakeReceiver {
 public:
  explicit WakeReceiver(std::shared_ptr<wake_detail::Shared> shared);
  WakeReceiver(WakeReceiver&& other) noexcept = default;
  WakeReceiver& operator=(WakeReceiver&& other) noexcept = default;
  ~WakeReceiver();

  // Waits for one signal for at most timeout; also returns at once when no
  // sender is left. True when it took a signal.
  bool wait_for(std::chrono::nanoseconds timeout);
  // Removes every signal that is already queued.
  void drain();

 private:
  std::shared_ptr<wake_detail::Shared> shared_;
};

std::pair<WakeSender, WakeReceiver> make_wake_channel();

}  // namespace sorv
