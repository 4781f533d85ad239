#include "updates/update_loop.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "config/update_test_seam.hpp"
#include "updates/update_state.hpp"

namespace sorv {

namespace {

Json checking_phase() { return Json{{"state", "checking"}}; }

Json up_to_date_phase() { return Json{{"state", "upToDate"}, {"at", phase_time_now()}}; }

Json failed_phase(const std::string& message) {
  return Json{{"state", "failed"}, {"message", message}, {"at", phase_time_now()}};
}

Json downloading_phase(const std::string& version, std::uint64_t got, std::optional<std::uint64_t> total) {
  return Json{
      {"state", "downloading"}, {"version", version}, {"got", got}, {"total", total ? Json(*total) : Json(nullptr)}};
}

Json ready_phase(const std::string& version, const std::string& notes) {
  return Json{{"state", "ready"}, {"version", version}, {"notes", notes}};
}

// A job that could not run on the blocking pool fails the cycle like the
// platform's own errors do.
template <class T>
Result<T> flatten(Result<Result<T>> outcome) {
  if (!outcome) return failure(outcome.error());
  return std::move(*outcome);
}

}  // namespace

UpdateLoopTimes update_loop_times() {
  UpdateLoopTimes times;
  if (const auto& first_wait = update_test_seam().first_wait) times.first_wait = *first_wait;
  return times;
}

void spawn_update_loop(const AppHandle& app, Url endpoint, WakeReceiver receiver, UpdateLoopTimes times) {
  auto shared = std::make_shared<Locked<WakeReceiver>>(std::move(receiver));
  start_async_task(app, update_loop(app, std::move(endpoint), std::move(shared), times));
}

tasks::Task update_loop(AppHandle app, Url endpoint, SharedWakeReceiver receiver, UpdateLoopTimes times) {
  Platform& platform = app->platform();
  tasks::Runtime& runtime = app->runtime();
  std::chrono::nanoseconds interval = times.first_wait;
  for (;;) {
    // A wait that could not run is no reason to skip the check.
    (void)co_await sleep_until_wake(runtime, receiver, interval);
    interval = times.later_wait;
    Updates& updates = app->state<Updates>();
    set_update_phase(updates, checking_phase());

    // The exchange with the server blocks, for as long as the server takes,
    // so it runs on the blocking pool and no worker waits for it.
    Result<std::optional<AvailableUpdate>> checked =
        flatten(co_await runtime.blocking([&] { return platform.check_for_update(endpoint); }));
    if (!checked) {
      set_update_phase(updates, failed_phase(checked.error()));
      continue;
    }
    if (!*checked) {
      set_update_phase(updates, up_to_date_phase());
      continue;
    }

    const AvailableUpdate& update = **checked;
    const std::string version = update.version;
    const std::string notes = update.notes.value_or("");
    DownloadProgress on_piece = publish_download_progress(app, version);
    // Where installing starts an installer, the process ends inside this call.
    Status installed =
        flatten(co_await runtime.blocking([&] { return platform.download_and_install(update, on_piece); }));
    if (!installed) {
      set_update_phase(updates, failed_phase(installed.error()));
      continue;
    }
    set_update_phase(updates, ready_phase(version, notes));
    spawn_update_prompt(app, version, times.prompt_delay);
    // No further check runs in this run; later wake signals are dropped with
    // the receiver.
    co_return;
  }
}

DownloadProgress publish_download_progress(const AppHandle& app, std::string version) {
  // Every piece replaces the phase, with no throttling: the page sees the
  // download move as the bytes arrive.
  return [app, version = std::move(version), got = std::uint64_t{0}](std::uint64_t piece,
                                                                     std::optional<std::uint64_t> total) mutable {
    got += piece;
    set_update_phase(app->state<Updates>(), downloading_phase(version, got, total));
  };
}

tasks::BlockingAwaitable<void> sleep_until_wake(tasks::Runtime& runtime, SharedWakeReceiver receiver,
                                                std::chrono::nanoseconds interval) {
  return runtime.blocking([receiver = std::move(receiver), interval] { wait_update_wake(*receiver, interval); });
}

void wait_update_wake(Locked<WakeReceiver>& receiver, std::chrono::nanoseconds interval) {
  auto held = receiver.lock();
  // Whether a signal, the time or the last sender's end ended the wait does
  // not matter: a cycle follows each way.
  held->wait_for(interval);
  held->drain();
}

}  // namespace sorv
