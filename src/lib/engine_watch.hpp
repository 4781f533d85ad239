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

  // One piece of standard output or standard error; its edges tell whether
  // it starts or ends inside a line too long for one piece.
  void on_output(std::string_view bytes, PieceEdges edges = {});
  // The engine has ended: shows the failure page with its code and output.
  void on_terminated(std::optional<std::int32_t> exit_code);

  std::string_view tail() const { return std::string_view(tail_).substr(tail_start_); }
  bool started() const { return started_; }

 private:
  void handle_notice_lines(std::string_view text, PieceEdges edges);
  void append_after_start(std::string_view text);
  // True when the piece announced the office and window "main" went there.
  bool take_office_announcement(std::string_view text, std::size_t marker_at);

  AppHandle app_;
  std::chrono::nanoseconds replay_delay_;
  // The tail is what follows tail_start_ in tail_; the bytes before it have
  // been cut and wait to be dropped.
  std::string tail_;
  std::size_t tail_start_ = 0;
  bool started_ = false;
};

// "Some(1)" for an exit code, "None" without one.
std::string exit_code_text(std::optional<std::int32_t> exit_code);

// The engine's events as the child-process service hands them over, a batch
// at a time.
using EngineEvents = tasks::Channel<ProcessEvents>;

// The task that follows the engine's events until it has ended. It closes
// the channel when it ends (also when it is destroyed unfinished), so that
// the service is never left waiting for room.
tasks::Task watch_engine(AppHandle app, std::shared_ptr<EngineEvents> events);

}  // namespace sorv
