#include "platform/child_process_reaping.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <unordered_set>

#include "common/locked.hpp"

namespace sorv {

namespace {

Locked<std::unordered_set<pid_t>>& reaped_children() {
  static Locked<std::unordered_set<pid_t>> pids;
  return pids;
}

}  // namespace

int start_child(pid_t& pid, const std::function<int(pid_t&)>& start) {
  auto pids = reaped_children().lock();
  int error = start(pid);
  if (error == 0) pids->erase(pid);
  return error;
}

std::optional<int> wait_and_reap(pid_t pid) {
  // Waiting without reaping first keeps the lock free during the wait; the pid
  // cannot be reused before the reap below, which runs under the lock.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return std::nullopt;
  }
  auto pids = reaped_children().lock();
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped != pid) return std::nullopt;
  pids->insert(pid);
  return status;
}

int signal_unless_reaped(pid_t pid, int signal) {
  auto pids = reaped_children().lock();
  if (pids->contains(pid)) return ESRCH;
  return ::kill(pid, signal) == 0 ? 0 : errno;
}

}  // namespace sorv
