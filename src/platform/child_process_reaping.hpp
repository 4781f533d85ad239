#pragma once
// Starting and reaping children so that a pid this service has reaped is
// known to be gone until the system hands the same number to a new child.
#include <sys/types.h>

#include <functional>
#include <optional>

namespace sorv {

// Runs start (a posix_spawn call that stores the new pid and returns 0, or
// returns an errno value) and forgets the new pid as reaped. Both happen under
// the lock that reaping takes, so a reaper can never mark a fresh pid as gone.
int start_child(pid_t& pid, const std::function<int(pid_t&)>& start);

// Waits until child pid has ended, reaps it and remembers it as reaped.
// Gives the wait status; none when the child was not ours to wait for.
std::optional<int> wait_and_reap(pid_t pid);

// kill(pid, signal), except that a child this service has reaped counts as
// gone (ESRCH) whatever now holds its number. Gives 0 or the errno value.
int signal_unless_reaped(pid_t pid, int signal);

}  // namespace sorv
