#pragma once
// The task runtime: a small pool of workers that run detached coroutine
// tasks, and a blocking pool for jobs that sleep or wait. A task that awaits
// a blocking job or a channel gives its worker back while it waits.
#include <condition_variable>
#include <cstdint>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/fatal.hpp"
#include "common/result.hpp"

namespace sorv::tasks {

// A detached task. Nothing waits for it; it frees itself when it ends.
class Task {
 public:
  struct promise_type {
    Task get_return_object() { return Task{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { fatal("a task ended with an unhandled exception"); }
  };

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }
  std::coroutine_handle<> release() { return std::exchange(handle_, {}); }

 private:
  explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  std::coroutine_handle<promise_type> handle_;
};

class Runtime {
 public:
  explicit Runtime(unsigned workers = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts a detached task on a worker.
  void spawn(Task task);
  // Runs a plain job on a worker.
  void post(std::function<void()> job);
  // Resumes a suspended task on a worker. A task whose resumption cannot run
  // any more, because the runtime is going, is destroyed instead.
  void resume(std::coroutine_handle<> task);
  // Runs a job on the blocking pool, which grows as jobs wait.
  void post_blocking(std::function<void()> job);

  // Awaitable: runs job on the blocking pool and resumes the awaiting task
  // on a worker with the job's value, or with a failure when the job threw.
  template <class Job>
  auto blocking(Job job);

  // Blocks until no job is queued or running on either pool. Tasks that
  // wait on a channel do not count as running.
  void wait_idle();

  // Whether the calling thread is one of this runtime's own.
  bool on_own_thread() const;

  // Destroys a runtime. From one of its own threads (the last task holding
  // the application may end there) the destruction, which waits for those
  // threads, moves to a thread of its own.
  static void destroy(std::unique_ptr<Runtime> runtime);

 private:
  struct QueuedJob {
    std::function<void()> run;
    std::coroutine_handle<> task;  // set for a task's resumption
  };
  struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle_changed;
    std::deque<QueuedJob> jobs;
    std::size_t idle = 0;
    std::size_t running = 0;
    std::size_t threads = 0;
    bool stopping = false;
  };
  void work(Pool& pool, bool leave_when_idle);
  void enqueue(Pool& pool, QueuedJob job, bool grow);

  Pool workers_;
  Pool blocking_;
  std::vector<std::thread> worker_threads_;
};

template <class Value>
class BlockingAwaitable {
 public:
  using Outcome = std::conditional_t<std::is_void_v<Value>, Status, Result<Value>>;
  BlockingAwaitable(Runtime& runtime, std::function<Value()> job) : runtime_(runtime), job_(std::move(job)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    runtime_.post_blocking([this, waiting] {
      try {
        if constexpr (std::is_void_v<Value>) {
          job_();
          outcome_.emplace();
        } else {
          outcome_.emplace(job_());
        }
      } catch (...) {
        outcome_.emplace(failure("the blocking job failed"));
      }
      runtime_.resume(waiting);
    });
  }
  Outcome await_resume() { return std::move(*outcome_); }

 private:
  Runtime& runtime_;
  std::function<Value()> job_;
  std::optional<Outcome> outcome_;
};

template <class Job>
auto Runtime::blocking(Job job) {
  using Value = std::invoke_result_t<Job&>;
  return BlockingAwaitable<Value>(*this, std::function<Value()>(std::move(job)));
}

// A queue from threads to one receiving task. Unbounded, senders never block.
// Bounded, it holds values up to a capacity measured by a weight of each
// value; a sender that finds it full blocks until the receiver has taken it
// down to half the capacity, so that a fast sender is held back rather than
// gathering what the receiver has not yet taken. Either side may close it;
// values sent after close() are dropped, and blocked senders go on.
template <class T>
class Channel {
 public:
  using Weigh = std::size_t (*)(const T&);

  explicit Channel(Runtime& runtime) : Channel(runtime, SIZE_MAX, [](const T&) -> std::size_t { return 1; }) {}
  Channel(Runtime& runtime, std::size_t capacity, Weigh weigh)
      : runtime_(runtime), capacity_(capacity), weigh_(weigh) {}

  // Queues value; false when the channel is closed and the value dropped. A
  // value heavier than the whole capacity is still taken once the channel is
  // below it. On a full bounded channel this blocks the calling thread: send
  // there only from a thread of one's own, never from a task or the event loop.
  bool send(T value) {
    const std::size_t weight = weigh_(value);
    std::coroutine_handle<> waiting;
    {
      std::unique_lock lock(mutex_);
      if (held_ >= capacity_ && !closed_) {
        ++blocked_senders_;
        room_.wait(lock, [&] { return closed_ || held_ <= capacity_ / 2; });
        --blocked_senders_;
      }
      if (closed_) return false;
      values_.push_back(Weighed{std::move(value), weight});
      held_ += weight;
      waiting = std::exchange(waiting_, {});
    }
    if (waiting) runtime_.resume(waiting);
    return true;
  }

  void close() {
    std::coroutine_handle<> waiting;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      waiting = std::exchange(waiting_, {});
    }
    room_.notify_all();
    if (waiting) runtime_.resume(waiting);
  }

  // co_await channel.receive(): the next value, or none once the channel is
  // closed and empty.
  auto receive() {
    struct Awaitable {
      Channel& channel;
      bool await_ready() {
        std::lock_guard lock(channel.mutex_);
        return !channel.values_.empty() || channel.closed_;
      }
      bool await_suspend(std::coroutine_handle<> waiting) {
        std::lock_guard lock(channel.mutex_);
        if (!channel.values_.empty() || channel.closed_) return false;
        channel.waiting_ = waiting;
        return true;
      }
      std::optional<T> await_resume() { return channel.take(); }
    };
    return Awaitable{*this};
  }

 private:
  struct Weighed {
    T value;
    std::size_t weight;
  };

  std::optional<T> take() {
    bool wake_senders = false;
    std::optional<T> value;
    {
      std::lock_guard lock(mutex_);
      if (values_.empty()) return std::nullopt;
      value.emplace(std::move(values_.front().value));
      held_ -= values_.front().weight;
      values_.pop_front();
      wake_senders = blocked_senders_ > 0 && held_ <= capacity_ / 2;
    }
    if (wake_senders) room_.notify_all();
    return value;
  }

  Runtime& runtime_;
  const std::size_t capacity_;
  const Weigh weigh_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<Weighed> values_;
  std::size_t held_ = 0;
  std::size_t blocked_senders_ = 0;
  bool closed_ = false;
  std::coroutine_handle<> waiting_;
};

}  // namespace sorv::tasks
