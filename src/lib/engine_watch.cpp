#include "lib/engine_watch.hpp"

#include <cstring>

#include "common/text.hpp"
#include "lib/engine_state.hpp"
#include "lib/failure_page.hpp"
#include "lib/notices.hpp"
#include "location/location_replay.hpp"

namespace sorv {

namespace {

// Before the office is up the tail keeps the first output and stops growing
// at this size; afterwards it is cut back to its last kept_after_cut bytes
// whenever it grows past it.
constexpr std::size_t tail_limit = 4000;
constexpr std::size_t kept_after_cut = 3000;

constexpr std::string_view crash_log_hint = "Details: ~/.sorv/office-crash.log";

}  // namespace

std::string exit_code_text(std::optional<std::int32_t> exit_code) {
  if (!exit_code) return "None";
  return "Some(" + std::to_string(*exit_code) + ")";
}

void EngineWatch::on_output(std::string_view bytes) {
  // Valid output, nearly all of it, is used as it stands.
  std::string repaired;
  std::string_view text = bytes;
  if (!is_valid_utf8(bytes)) {
    repaired = utf8_lossy(bytes);
    text = repaired;
  }
  handle_notice_lines(text);
  if (started_) {
    append_after_start(text);
    return;
  }
  std::size_t marker_at = text.find(office_marker);
  if (marker_at == std::string::npos) {
    if (tail_.size() < tail_limit) tail_ += text;
    return;
  }
  // A piece that carries the marker never reaches the tail, also when its
  // address is no good; later pieces are searched again then.
  take_office_announcement(text, marker_at);
}

void EngineWatch::handle_notice_lines(std::string_view text) {
  std::size_t line_start = 0;
  while (line_start < text.size()) {
    const char* newline =
        static_cast<const char*>(std::memchr(text.data() + line_start, '\n', text.size() - line_start));
    std::size_t line_end = newline ? static_cast<std::size_t>(newline - text.data()) : text.size();
    std::string_view line = text.substr(line_start, line_end - line_start);
    if (newline && line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(notice_marker)) handle_notice(app_, line.substr(notice_marker.size()));
    line_start = line_end + 1;
  }
}

void EngineWatch::append_after_start(std::string_view text) {
  tail_ += text;
  if (tail_.size() <= tail_limit) return;
  tail_.erase(0, next_char_boundary(tail_, tail_.size() - kept_after_cut));
}

bool EngineWatch::take_office_announcement(std::string_view text, std::size_t marker_at) {
  std::string_view address_text = trim_unicode_white_space(text.substr(marker_at + office_marker.size()));
  auto address = parse_url(address_text);
  if (!address) return false;
  Platform& platform = app_->platform();
  if (!platform.webview_exists("main")) return false;
  {
    // Stored before the navigation, so that the filter of window "main"
    // already admits the office.
    auto office = app_->state<OfficeUrl>().address->lock();
    *office = *address;
  }
  (void)platform.load_url("main", *address);
  started_ = true;
  welcome_notification(app_);
  start_async_task(app_, replay_location_later(app_, replay_delay_));
  return true;
}

void EngineWatch::on_terminated(std::optional<std::int32_t> exit_code) {
  std::string details = "The engine exited (code " + exit_code_text(exit_code) + ").";
  if (started_) {
    details += '\n';
    details += crash_log_hint;
  }
  details += '\n';
  details += tail_;
  show_failure_page(app_, started_ ? title_stopped : title_could_not_start, details);
}

tasks::Task watch_engine(AppHandle app, std::shared_ptr<tasks::Channel<ProcessEvent>> events) {
  EngineWatch watch(app);
  for (;;) {
    std::optional<ProcessEvent> event = co_await events->receive();
    if (!event) co_return;
    switch (event->kind) {
      case ProcessEvent::Kind::stdout_piece:
      case ProcessEvent::Kind::stderr_piece:
        watch.on_output(event->bytes);
        break;
      case ProcessEvent::Kind::error:
        break;
      case ProcessEvent::Kind::terminated:
        watch.on_terminated(event->exit_code);
        co_return;
    }
  }
}

}  // namespace sorv
