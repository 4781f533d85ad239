#include "platform/task_runtime.hpp"

#include <chrono>

namespace sorv::tasks {

namespace {
// A blocking-pool thread that has had nothing to do for this long ends.
constexpr auto blocking_keep_alive = std::chrono::seconds(10);

thread_local const Runtime* runtime_of_this_thread = nullptr;
}  // namespace

bool Runtime::on_own_thread() const { return runtime_of_this_thread == this; }

void Runtime::destroy(std::unique_ptr<Runtime> runtime) {
  if (runtime && runtime->on_own_thread()) {
    std::thread([doomed = runtime.release()] { delete doomed; }).detach();
  }
  // Otherwise the runtime goes here, on the calling thread.
}

Runtime::Runtime(unsigned workers) {
  if (workers == 0) workers = 1;
  workers_.threads = workers;
  for (unsigned i = 0; i < workers; ++i) worker_threads_.emplace_back([this] { work(workers_, false); });
}

Runtime::~Runtime() {
  for (Pool* pool : {&workers_, &blocking_}) {
    std::lock_guard lock(pool->mutex);
    pool->stopping = true;
    pool->wake.notify_all();
  }
  for (auto& thread : worker_threads_) thread.join();
  // Blocking-pool threads are detached; wait for them to leave.
  {
    std::unique_lock lock(blocking_.mutex);
    blocking_.idle_changed.wait(lock, [this] { return blocking_.threads == 0; });
  }
  // What no worker will run any more: tasks waiting to be resumed are
  // destroyed, so that their frames (and what they hold) are freed.
  for (QueuedJob& job : workers_.jobs) {
    if (job.task) job.task.destroy();
  }
}

void Runtime::spawn(Task task) { resume(task.release()); }

void Runtime::post(std::function<void()> job) { enqueue(workers_, QueuedJob{std::move(job), {}}, false); }

void Runtime::resume(std::coroutine_handle<> task) {
  enqueue(workers_, QueuedJob{[task] { task.resume(); }, task}, false);
}

void Runtime::post_blocking(std::function<void()> job) { enqueue(blocking_, QueuedJob{std::move(job), {}}, true); }

void Runtime::enqueue(Pool& pool, QueuedJob job, bool grow) {
  std::lock_guard lock(pool.mutex);
  pool.jobs.push_back(std::move(job));
  if (grow && pool.idle < pool.jobs.size()) {
    ++pool.threads;
    std::thread([this, &pool] { work(pool, true); }).detach();
  } else {
    pool.wake.notify_one();
  }
}

void Runtime::work(Pool& pool, bool leave_when_idle) {
  runtime_of_this_thread = this;
  std::unique_lock lock(pool.mutex);
  for (;;) {
    ++pool.idle;
    bool have_job;
    if (leave_when_idle) {
      have_job = pool.wake.wait_for(lock, blocking_keep_alive, [&] { return pool.stopping || !pool.jobs.empty(); });
    } else {
      pool.wake.wait(lock, [&] { return pool.stopping || !pool.jobs.empty(); });
      have_job = true;
    }
    --pool.idle;
    if (pool.jobs.empty() || !have_job) {
      if (pool.stopping || !have_job) break;
      continue;
    }
    QueuedJob job = std::move(pool.jobs.front());
    pool.jobs.pop_front();
    ++pool.running;
    lock.unlock();
    job.run();
    job.run = nullptr;
    lock.lock();
    --pool.running;
    pool.idle_changed.notify_all();
  }
  --pool.threads;
  pool.idle_changed.notify_all();
}

void Runtime::wait_idle() {
  auto quiet = [](Pool& pool) { return pool.jobs.empty() && pool.running == 0; };
  auto settle = [&](Pool& pool) {
    std::unique_lock lock(pool.mutex);
    pool.idle_changed.wait(lock, [&] { return quiet(pool); });
  };
  // A finished blocking job queues its task's resumption before it counts as
  // done, so the workers are checked once more after the blocking pool.
  for (;;) {
    settle(workers_);
    settle(blocking_);
    std::lock_guard lock(workers_.mutex);
    if (quiet(workers_)) return;
  }
}

}  // namespace sorv::tasks
