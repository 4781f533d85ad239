#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "location/location_replay.hpp"
#include "platform/app.hpp"
#include "platform/child_process.hpp"
#include "platform/task_runtime.hpp"

namespace sorv {

inline constexpr std::string_view office_marker = "SORV office \xE2\x86\x92 ";
inline constexpr std::string_view notice_marker = "SORV notify \xE2\x86\x92 ";

// What one watcher knows of the engine's output: the tail kept for the
// failure page, and whether window "main" has been sent to the office.
class EngineWatch {
 public:
  // replay_delay: how long after the office is sent to window "main" the
  // location replay runs (tests shorten it).
  explicit EngineWatch(AppHandle app, std::chrono::nanoseconds replay_delay = default_replay_delay)
      : app_(std::move(app)), replay_delay_(replay_delay) {}

  // One piece of standard output or standard error.
  void on_output(std::string_view bytes);
  // The engine has ended: shows the failure page with its code and output.
  void on_terminated(std::optional<std::int32_t> exit_code);

  const std::string& tail() const { return tail_; }
  bool started() const { return started_; }

 private:
  void handle_notice_lines(std::string_view text);
  void append_after_start(std::string_view text);
  // True when the piece announced the office and window "main" went there.
  bool take_office_announcement(std::string_view text, std::size_t marker_at);

  AppHandle app_;
  std::chrono::nanoseconds replay_delay_;
  std::string tail_;
  bool started_ = false;
};

// "Some(1)" for an exit code, "None" without one.
std::string exit_code_text(std::optional<std::int32_t> exit_code);

// The task that follows the engine's events until it has ended.
tasks::Task watch_engine(AppHandle app, std::shared_ptr<tasks::Channel<ProcessEvent>> events);

}  // namespace sorv
