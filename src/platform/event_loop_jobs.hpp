#pragma once
// Jobs that other threads hand to the event loop's thread, and the answers
// those threads wait for. Every job ends one of two ways: it runs on the
// loop's thread, or the loop ends first and the job is dropped. A thread that
// waits for a dropped job, or for an answer the loop never gave, gets a
// failure text instead of waiting for ever. No job ever runs on the thread
// that handed it over.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.hpp"

namespace sorv {

// What a waiter is told when the event loop has ended before answering.
inline constexpr std::string_view event_loop_ended_text = "the program is ending";
// What a waiter is told when its answer was dropped unanswered while the loop still ran.
inline constexpr std::string_view answer_dropped_text = "the event loop dropped the request";

using EventLoopJob = std::move_only_function<void()>;

class EventLoopJobs {
  struct Shared {
    std::mutex mutex;
    std::condition_variable answered;
    bool ended = false;
  };

 public:
  // wake runs on the posting thread, outside every lock, whenever a job
  // arrives at an empty queue: the loop is then to call run_pending() soon.
  explicit EventLoopJobs(std::function<void()> wake);
  ~EventLoopJobs();
  EventLoopJobs(const EventLoopJobs&) = delete;
  EventLoopJobs& operator=(const EventLoopJobs&) = delete;

  // Queues job for the loop; returns when queued. Once the loop has ended
  // the job is refused: destroyed on the calling thread, unrun, and false
  // is returned.
  bool post(EventLoopJob job);

  // On the loop's thread: runs, in order, the jobs queued so far.
  void run_pending();

  // On the loop's thread, when the loop has ended: the queued jobs are
  // destroyed unrun (their answers fail), threads waiting for an answer are
  // woken with event_loop_ended_text, and later jobs are refused.
  void end();
  bool has_ended() const;
  std::size_t pending() const;

  // The loop's side of an answer that another thread waits for. Answered
  // once (later answers are ignored); destroyed unanswered, it fails the
  // waiter with answer_dropped_text, or with event_loop_ended_text once the
  // loop has ended. Safe to answer or drop on any thread.
  template <class T>
  class Reply {
   public:
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&&) = delete;
    ~Reply() {
      if (slot_) settle(std::nullopt);
    }
    void give(T value) { settle(std::move(value)); }
    void fail(std::string text) { settle(T(failure(std::move(text)))); }

   private:
    friend class EventLoopJobs;
    Reply(std::shared_ptr<Shared> shared, std::shared_ptr<std::optional<T>> slot)
        : shared_(std::move(shared)), slot_(std::move(slot)) {}
    // None: dropped unanswered, which the loop's end explains if it came.
    void settle(std::optional<T> value) {
      if (!slot_) return;
      {
        std::lock_guard lock(shared_->mutex);
        if (!slot_->has_value()) {
          if (value) {
            slot_->emplace(std::move(*value));
          } else {
            slot_->emplace(failure(std::string(shared_->ended ? event_loop_ended_text : answer_dropped_text)));
          }
        }
      }
      shared_->answered.notify_all();
      slot_.reset();
    }
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<std::optional<T>> slot_;
  };

  // The waiting thread's side: wait() returns the answer, or a failure
  // once the loop has ended without giving one.
  template <class T>
  class Waiter {
   public:
    T wait() {
      std::unique_lock lock(shared_->mutex);
      shared_->answered.wait(lock, [this] { return slot_->has_value() || shared_->ended; });
      if (slot_->has_value()) return std::move(**slot_);
      return failure(std::string(event_loop_ended_text));
    }

   private:
    friend class EventLoopJobs;
    Waiter(std::shared_ptr<Shared> shared, std::shared_ptr<std::optional<T>> slot)
        : shared_(std::move(shared)), slot_(std::move(slot)) {}
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<std::optional<T>> slot_;
  };

  // T is a Result or a Status: a failure text must make one.
  template <class T>
  std::pair<Reply<T>, Waiter<T>> make_reply() {
    auto slot = std::make_shared<std::optional<T>>();
    return {Reply<T>(shared_, slot), Waiter<T>(shared_, slot)};
  }

  // Runs job on the loop and waits for its value; a failure when the loop
  // ends first. Never call it on the loop's own thread.
  template <class T>
  T ask(std::move_only_function<T()> job) {
    auto [reply, waiter] = make_reply<T>();
    if (!post([reply = std::move(reply), job = std::move(job)]() mutable { reply.give(job()); })) {
      return failure(std::string(event_loop_ended_text));
    }
    return waiter.wait();
  }

 private:
  std::function<void()> wake_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  mutable std::mutex queue_mutex_;
  std::deque<EventLoopJob> queue_;
  bool refusing_ = false;
};

}  // namespace sorv
