#pragma once
// The child-process service: starts a program beside this one with pipes on
// its standard streams and reports what it writes and when it ends.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "platform/child_process_events.hpp"

namespace sorv {

// Receives a child's events in batches, in the order they arrive: the bytes
// of each read of its standard output and error, the end of each stream,
// error texts, then one terminated event; then on_closed. A
// ProcessEventReader on the receiving side turns the batches into events with
// one line a piece (up to and including a line feed, or, where the bytes at
// hand hold no line feed, up to and including a carriage return; a line
// longer than piece_limit_bytes in pieces of at most that size; the last
// bytes before a stream's end form a piece of their own). Both are called on
// the service's thread for the child. While on_events has not returned, the
// service reads nothing more from the child, whose writes then block once its
// pipe is full: a sink that blocks when its receiver falls behind holds the
// child back instead of gathering its output.
struct ProcessEventSink {
  std::function<void(ProcessEvents)> on_events;
  std::function<void()> on_closed;
};

struct SidecarCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path working_folder;
  // Added to (or replacing in) the environment this program inherited.
  std::vector<std::pair<std::string, std::string>> environment;
};

// A started child. Releasing it closes the child's standard input; it does not
// end the process.
class ChildProcess {
 public:
  ChildProcess(pid_t pid, int stdin_fd) : pid_(pid), stdin_fd_(stdin_fd) {}
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

 private:
  pid_t pid_;
  int stdin_fd_;
};

// The program named name in this program's own folder, when it is there and
// can be run.
Result<std::filesystem::path> find_sidecar(const std::string& name);

Result<ChildProcess> spawn_sidecar(const SidecarCommand& command, ProcessEventSink sink);

// Whether process pid still runs. A child of this service that has ended and
// been reaped counts as gone, whatever now holds its number.
Result<bool> process_is_running(std::uint32_t pid);

// Ends process pid alone at once (its own children are left). A child of this
// service that has been reaped counts as gone here too: its number may belong
// to another process by now, so the call fails instead of killing that one.
Status kill_process(std::uint32_t pid);

// Starts a program found on PATH with the arguments and does not wait for
// it; the service reaps it when it ends.
Status spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace sorv
