#include "platform/event_loop_jobs.hpp"

namespace sorv {

EventLoopJobs::EventLoopJobs(std::function<void()> wake) : wake_(std::move(wake)) {}

EventLoopJobs::~EventLoopJobs() { end(); }

bool EventLoopJobs::post(EventLoopJob job) {
  bool queued = false;
  bool first = false;
  {
    std::lock_guard lock(queue_mutex_);
    if (!refusing_) {
      first = queue_.empty();
      queue_.push_back(std::move(job));
      queued = true;
    }
  }
  // A refused job goes with this function's argument, outside the lock:
  // dropping it may fail an answer that another thread waits for.
  if (!queued) return false;
  if (first && wake_) wake_();
  return true;
}

void EventLoopJobs::run_pending() {
  std::deque<EventLoopJob> due;
  {
    std::lock_guard lock(queue_mutex_);
    due.swap(queue_);
  }
  // Jobs that these jobs post wait for the next round, so that one round
  // always ends.
  for (EventLoopJob& job : due) {
    job();
    job = nullptr;
  }
}

void EventLoopJobs::end() {
  std::deque<EventLoopJob> dropped;
  {
    std::lock_guard lock(queue_mutex_);
    refusing_ = true;
    dropped.swap(queue_);
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->ended = true;
  }
  shared_->answered.notify_all();
  dropped.clear();
}

bool EventLoopJobs::has_ended() const {
  std::lock_guard lock(queue_mutex_);
  return refusing_;
}

std::size_t EventLoopJobs::pending() const {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

}  // namespace sorv
