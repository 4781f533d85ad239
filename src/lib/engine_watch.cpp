#include "lib/engine_watch.hpp"

#include <cstring>

#include "common/text.hpp"
#include "lib/engine_state.hpp"
#include "lib/failure_page.hpp"
#include "lib/notices.hpp"
#include "platform/child_process_event_reader.hpp"
#include "location/location_replay.hpp"

namespace sorv {

namespace {

// Before the office is up the tail keeps the first output and stops growing
// at this size; afterwards it is cut back to its last kept_after_cut bytes
// whenever it grows past it.
constexpr std::size_t tail_limit = 4000;
constexpr std::size_t kept_after_cut = 3000;
// How many cut bytes the tail's buffer may hold before they are dropped.
constexpr std::size_t tail_compaction_bytes = 64 * 1024;

constexpr std::string_view crash_log_hint = "Details: ~/.sorv/office-crash.log";

}  // namespace

std::string exit_code_text(std::optional<std::int32_t> exit_code) {
  if (!exit_code) return "None";
  return "Some(" + std::to_string(*exit_code) + ")";
}

void EngineWatch::on_output(std::string_view bytes, PieceEdges edges) {
  // Valid output, nearly all of it, is used as it stands.
  std::string repaired;
  std::string_view text = bytes;
  if (!is_valid_utf8(bytes)) {
    repaired = utf8_lossy(bytes);
    text = repaired;
  }
  handle_notice_lines(text, edges);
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
  // address is no good; later pieces are searched again then. In a piece cut
  // at the size limit the address would be cut short, so such an
  // announcement counts as one that does not parse.
  if (!edges.line_goes_on) take_office_announcement(text, marker_at);
}

void EngineWatch::handle_notice_lines(std::string_view text, PieceEdges edges) {
  // A piece cut at the size limit is part of one line, which cannot be read
  // whole: a notice longer than a piece is passed over, and so is the rest of
  // its line in the pieces after it, where a marker stands inside the line.
  if (edges.line_goes_on) return;
  std::size_t line_start = 0;
  if (edges.continues_line) {
    const std::size_t first_end = text.find('\n');
    if (first_end == std::string_view::npos) return;
    line_start = first_end + 1;
  }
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
  if (tail_.size() - tail_start_ <= tail_limit) return;
  const std::string_view kept(std::string_view(tail_).substr(tail_start_));
  tail_start_ += next_char_boundary(kept, kept.size() - kept_after_cut);
  // The cut bytes are dropped in bulk, so that a chatty engine costs a move
  // of the kept bytes now and then instead of after every few lines.
  if (tail_start_ >= tail_compaction_bytes) {
    tail_.erase(0, tail_start_);
    tail_start_ = 0;
  }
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
  details += tail();
  show_failure_page(app_, started_ ? title_stopped : title_could_not_start, details);
}

namespace {

// Closes the channel when the watcher's frame goes, however it goes.
struct ClosedAtEnd {
  std::shared_ptr<EngineEvents> events;
  ~ClosedAtEnd() { events->close(); }
};

}  // namespace

tasks::Task watch_engine(AppHandle app, std::shared_ptr<EngineEvents> events) {
  ClosedAtEnd closer{events};
  EngineWatch watch(app);
  ProcessEventReader reader;
  bool ended = false;
  const ProcessEventReader::EventHandler on_event = [&](const ProcessEvent& event) {
    switch (event.kind) {
      case ProcessEvent::Kind::stdout_piece:
      case ProcessEvent::Kind::stderr_piece:
        if (!ended) watch.on_output(event.bytes, event.edges);
        break;
      case ProcessEvent::Kind::error:
        break;
      case ProcessEvent::Kind::terminated:
        if (!ended) watch.on_terminated(event.exit_code);
        ended = true;
        break;
    }
  };
  while (!ended) {
    std::optional<ProcessEvents> batch = co_await events->receive();
    if (!batch) co_return;
    reader.read(*batch, on_event);
  }
}

}  // namespace sorv
