#pragma once
// The thread body that watches one child: its output pipes and its end.
#include <sys/types.h>

#include <cstddef>

#include "platform/child_process.hpp"
#include "platform/child_process_system.hpp"

namespace sorv {

// The size asked for the pipes of a child's output (the system's limit for
// an unprivileged process by default).
inline constexpr std::size_t output_pipe_bytes = std::size_t{1} << 20;

struct ChildWatch {
  pid_t pid;
  // From pidfd_open; closed when the system lacks it, and then the end of
  // the process is known only when both pipes have closed.
  UniqueDescriptor pidfd;
  // Our non-blocking read ends of the child's standard output and error.
  UniqueDescriptor stdout_fd;
  UniqueDescriptor stderr_fd;
};

// Reports the child's output pieces and read errors to sink as they come,
// then, once it has ended and been reaped, one terminated event and on_closed.
void watch_child(ChildWatch watch, ProcessEventSink sink);

}  // namespace sorv
