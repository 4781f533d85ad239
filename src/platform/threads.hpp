#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace sorv {

// Starts a detached operating-system thread; a thread that cannot be started
// ends the program ("failed to spawn thread").
void start_os_thread(std::function<void()> body);

// Runs body on a new thread with the given stack size and waits for it; a
// thread that cannot be started ends the program with failure_message.
void run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body, const char* failure_message);

// Blocks the calling thread for the given seconds and nanoseconds.
void sleep_thread(std::uint64_t seconds, std::uint32_t nanoseconds);

}  // namespace sorv
