/*
 * Runs a caller's function on its own pthread, detached or joined, and suspends the calling thread
 * for a given time. Both ways of starting go through start_thread, which moves the function to the
 * heap so that it outlives the starter's frame; run_body then frees it on the new thread. A failed
 * start comes back as a pthread error code, which both callers turn into a fatal exit.
 */
#include "platform/threads.hpp"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "common/fatal.hpp"

namespace sorv {

namespace {

void* run_body(void* raw) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  (*body)();
  return nullptr;
}

// pthread directly, because std::thread can neither set a stack size nor
// report a failed start without an exception.
int start_thread(pthread_t& thread, std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Zero keeps the platform's default stack size.
  if (stack_bytes != 0) {
    if (int error = pthread_attr_setstacksize(&attributes, stack_bytes); error != 0) {
      pthread_attr_destroy(&attributes);
      return error;
    }
  }
  auto* owned = new std::function<void()>(std::move(body));
  int error = pthread_create(&thread, &attributes, run_body, owned);
  pthread_attr_destroy(&attributes);
  // run_body takes ownership only if the thread starts, so after a failure the function must be
  // freed here.
  if (error != 0) delete owned;
  return error;
}

}  // namespace

void start_os_thread(std::function<void()> body) {
  pthread_t thread;
  if (int error = start_thread(thread, 0, std::move(body)); error != 0) {
    fatal(std::string("failed to spawn thread: ") + std::strerror(error));
  }
  pthread_detach(thread);
}

void run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body, const char* failure_message) {
  pthread_t thread;
  if (start_thread(thread, stack_bytes, std::move(body)) != 0) fatal(failure_message);
  pthread_join(thread, nullptr);
}

void sleep_thread(std::uint64_t seconds, std::uint32_t nanoseconds) {
  timespec wanted{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
  // A signal does not shorten the sleep: EINTR resumes with the time left, and another error ends
  // the loop.
  timespec left{};
  while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

}  // namespace sorv
