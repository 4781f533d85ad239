#pragma once
// The update loop: one background task per run that waits, asks the update
// endpoint for a newer release, downloads and installs it, and publishes each
// step as the update phase the page polls.
#include <chrono>
#include <memory>
#include <string>

#include "common/locked.hpp"
#include "common/url.hpp"
#include "platform/app.hpp"
#include "updates/restart_prompt.hpp"
#include "updates/wake_channel.hpp"

namespace sorv {

// The shipped program uses the defaults; tests shorten them.
struct UpdateLoopTimes {
  // Before the first check.
  std::chrono::nanoseconds first_wait = std::chrono::seconds(20);
  // After every check that did not end in an installed update.
  std::chrono::nanoseconds later_wait = std::chrono::seconds(43200);
  // Between the installed update and the offer to restart into it.
  std::chrono::nanoseconds prompt_delay = default_prompt_delay;
};

// The times of this build: the defaults, with a test build's first wait.
UpdateLoopTimes update_loop_times();

// The receiving end of the wake channel, shared with each wait on the
// blocking pool, which holds its lock for the whole wait.
using SharedWakeReceiver = std::shared_ptr<Locked<WakeReceiver>>;

// Starts the loop as a detached task and returns at once.
void spawn_update_loop(const AppHandle& app, Url endpoint, WakeReceiver receiver, UpdateLoopTimes times = {});

// Ends only after an update has been installed and announced as "ready".
tasks::Task update_loop(AppHandle app, Url endpoint, SharedWakeReceiver receiver, UpdateLoopTimes times);

// The per-piece callback of one download: publishes "downloading" with the
// bytes received so far in this download.
DownloadProgress publish_download_progress(const AppHandle& app, std::string version);

// Awaitable: the wait on the blocking pool. Its outcome reports only whether
// the blocking job itself failed.
tasks::BlockingAwaitable<void> sleep_until_wake(tasks::Runtime& runtime, SharedWakeReceiver receiver,
                                                std::chrono::nanoseconds interval);

// Waits for one wake signal for at most interval (at once when no sender is
// left), then drops every signal still queued: any number of check requests
// made during one wait or one cycle lead to a single cycle.
void wait_update_wake(Locked<WakeReceiver>& receiver, std::chrono::nanoseconds interval);

}  // namespace sorv
