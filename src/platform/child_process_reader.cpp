#include "platform/child_process_reader.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/child_process_reaping.hpp"

namespace sorv {

namespace {

// Once the child has ended, what it wrote fits in the pipe's buffer (a writer
// blocks when it is full), so a few reads take all of it. Anything beyond the
// limit comes from a grandchild that still holds the pipe and must not delay
// the end of the child.
constexpr std::size_t drain_limit_bytes = 2 * output_pipe_bytes;

// One read takes at most this much, a quarter of what the pipe holds.
constexpr std::size_t read_size_bytes = output_pipe_bytes / 4;

struct OutputStream {
  UniqueDescriptor fd;
  ProcessEvent::Kind kind;
  const char* name;
};

enum class ReadOutcome { bytes, nothing_at_hand, ended };

class ChildWatcher {
 public:
  ChildWatcher(ChildWatch watch, ProcessEventSink sink)
      : pid_(watch.pid),
        pidfd_(std::move(watch.pidfd)),
        streams_{OutputStream{std::move(watch.stdout_fd), ProcessEvent::Kind::stdout_piece, "standard output"},
                 OutputStream{std::move(watch.stderr_fd), ProcessEvent::Kind::stderr_piece, "standard error"}},
        sink_(std::move(sink)) {}

  void run() {
    watch_until_end();
    for (auto& stream : streams_) end_stream(stream);
    std::optional<int> status = wait_and_reap(pid_);
    pidfd_.reset();
    std::optional<std::int32_t> exit_code;
    if (status && WIFEXITED(*status)) exit_code = WEXITSTATUS(*status);
    batch_.add_terminated(exit_code);
    flush();
    if (sink_.on_closed) sink_.on_closed();
  }

 private:
  // Returns when the process has ended (pidfd readable) with the pipes read
  // out, or, without a pidfd, when both pipes have closed.
  void watch_until_end() {
    while (true) {
      std::array<pollfd, 3> polled{};
      std::array<OutputStream*, 3> stream_of{};
      nfds_t count = 0;
      for (auto& stream : streams_) {
        if (!stream.fd.is_open()) continue;
        stream_of[count] = &stream;
        polled[count++] = pollfd{stream.fd.get(), POLLIN, 0};
      }
      if (pidfd_.is_open()) polled[count++] = pollfd{pidfd_.get(), POLLIN, 0};
      if (count == 0) return;

      if (::poll(polled.data(), count, -1) < 0) {
        if (errno == EINTR) continue;
        emit_error("cannot watch the process: " + error_text(errno));
        return;
      }
      bool process_ended = false;
      for (nfds_t i = 0; i < count; ++i) {
        if (polled[i].revents == 0) continue;
        if (stream_of[i] != nullptr) {
          read_once(*stream_of[i]);
        } else {
          process_ended = true;
        }
      }
      if (process_ended) {
        for (auto& stream : streams_) drain(stream);
        return;
      }
    }
  }

  void drain(OutputStream& stream) {
    std::size_t taken = 0;
    while (stream.fd.is_open() && taken < drain_limit_bytes) {
      std::size_t count = 0;
      ReadOutcome outcome = read_once(stream, &count);
      if (outcome != ReadOutcome::bytes) return;
      taken += count;
    }
  }

  ReadOutcome read_once(OutputStream& stream, std::size_t* count = nullptr) {
    // Read straight into the batch: the bytes are copied once, from the pipe.
    std::span<char> space = batch_.output_space(read_size_bytes);
    ssize_t got;
    do {
      got = ::read(stream.fd.get(), space.data(), space.size());
    } while (got < 0 && errno == EINTR);
    batch_.commit_output(stream.kind, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (got > 0) {
      if (count != nullptr) *count = static_cast<std::size_t>(got);
      flush();
      return ReadOutcome::bytes;
    }
    if (got == 0) {
      end_stream(stream);
      return ReadOutcome::ended;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadOutcome::nothing_at_hand;
    int error = errno;
    end_stream(stream);
    emit_error(std::string("cannot read the ") + stream.name + ": " + error_text(error));
    return ReadOutcome::ended;
  }

  // The receiving end makes a last piece of the bytes before the end.
  void end_stream(OutputStream& stream) {
    if (!stream.fd.is_open()) return;
    stream.fd.reset();
    batch_.add_stream_end(stream.kind);
    flush();
  }

  void emit_error(const std::string& text) {
    batch_.add_error(text);
    flush();
  }

  // Hands what one read gave to the sink, which may hold this thread (and
  // with it the child) back until its reader has caught up.
  void flush() {
    if (batch_.empty()) return;
    ProcessEvents events = std::exchange(batch_, ProcessEvents(pool_));
    if (sink_.on_events) sink_.on_events(std::move(events));
  }

  pid_t pid_;
  UniqueDescriptor pidfd_;
  std::array<OutputStream, 2> streams_;
  ProcessEventSink sink_;
  std::shared_ptr<BatchBufferPool> pool_ = std::make_shared<BatchBufferPool>();
  ProcessEvents batch_{pool_};
};

}  // namespace

void watch_child(ChildWatch watch, ProcessEventSink sink) { ChildWatcher(std::move(watch), std::move(sink)).run(); }

}  // namespace sorv
