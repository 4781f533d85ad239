#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/child_process_reader.hpp"
#include "platform/child_process_reaping.hpp"
#include "platform/child_process_system.hpp"
#include "platform/paths.hpp"

extern char** environ;

namespace sorv {

namespace {

struct Pipe {
  UniqueDescriptor read_end;
  UniqueDescriptor write_end;
};

// Keeps a descriptor clear of 0, 1 and 2. When this program runs with a
// standard stream closed, pipe2 hands those numbers out, and the child's
// dup2 actions would then overwrite one pipe end with another.
int above_standard_streams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

// Both ends close on exec: another thread may be starting a program of its
// own at the same moment, and that program must not inherit them.
int make_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.write_end.reset(fds[1]);
  pipe.read_end.reset(above_standard_streams(fds[0]));
  if (!pipe.read_end.is_open()) return errno;
  pipe.write_end.reset(above_standard_streams(pipe.write_end.release()));
  if (!pipe.write_end.is_open()) return errno;
  return 0;
}

int make_non_blocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  return 0;
}

// A wider pipe lets a chatty child write on while this side works through
// what it read, so both sides wait on each other less often. Where the
// system refuses, the pipe keeps its default size.
void widen_pipe(int fd) { (void)::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(output_pipe_bytes)); }

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// This program's environment with the added pairs; a pair replaces the
// variable of its name, and of two pairs with one name the later one counts.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& added) {
  std::unordered_set<std::string_view> replaced;
  for (const auto& [name, value] : added) replaced.insert(name);
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!replaced.contains(variable_name(*entry))) entries.emplace_back(*entry);
  }
  std::unordered_set<std::string_view> written;
  for (auto pair = added.rbegin(); pair != added.rend(); ++pair) {
    if (written.insert(pair->first).second) entries.push_back(pair->first + "=" + pair->second);
  }
  return entries;
}

// The null-terminated pointer array the exec family wants; the strings must
// outlive it.
std::vector<char*> pointer_array(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The spawn attributes both kinds of child share: an empty signal mask and
// default actions for the signals this program may block or ignore, so the
// child starts as it would from a shell.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    error_ = ::posix_spawnattr_init(&attributes_);
    if (error_ != 0) return;
    initialised_ = true;
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    error_ = ::posix_spawnattr_setsigmask(&attributes_, &none);
    if (error_ == 0) error_ = ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    if (error_ == 0) error_ = ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    if (initialised_) ::posix_spawnattr_destroy(&attributes_);
  }
  int error() const { return error_; }
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
  int error_ = 0;
  bool initialised_ = false;
};

class FileActions {
 public:
  FileActions() : error_(::posix_spawn_file_actions_init(&actions_)), initialised_(error_ == 0) {}
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() {
    if (initialised_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  void dup2(int fd, int target) {
    if (error_ == 0) error_ = ::posix_spawn_file_actions_adddup2(&actions_, fd, target);
  }
  void open(int target, const char* path, int flags) {
    if (error_ == 0) error_ = ::posix_spawn_file_actions_addopen(&actions_, target, path, flags, 0);
  }
  void chdir(const char* folder) {
    if (error_ == 0) error_ = ::posix_spawn_file_actions_addchdir_np(&actions_, folder);
  }
  int error() const { return error_; }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int error_;
  bool initialised_;
};

std::string start_failure(std::string_view program, int error) {
  return "failed to start " + std::string(program) + ": " + error_text(error);
}

// A pid the system can hold; 0 and numbers past pid_t's range would name a
// process group or every process to kill().
bool is_process_id(std::uint32_t pid) { return pid != 0 && pid <= static_cast<std::uint32_t>(INT_MAX); }

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), stdin_fd_(std::exchange(other.stdin_fd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    pid_ = other.pid_;
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
}

Result<std::filesystem::path> find_sidecar(const std::string& name) {
  auto folder = executable_folder();
  if (!folder) return std::unexpected(folder.error());
  auto path = *folder / name;
  if (::access(path.c_str(), X_OK) != 0) return failure("cannot find sidecar program " + name + " beside the program");
  return path;
}

Result<ChildProcess> spawn_sidecar(const SidecarCommand& command, ProcessEventSink sink) {
  const std::string program_name = command.program.filename().string();
  Pipe input;
  Pipe output;
  Pipe errors;
  if (int error = make_pipe(input); error != 0) return failure(start_failure(program_name, error));
  if (int error = make_pipe(output); error != 0) return failure(start_failure(program_name, error));
  if (int error = make_pipe(errors); error != 0) return failure(start_failure(program_name, error));
  for (int fd : {output.read_end.get(), errors.read_end.get()}) {
    if (int error = make_non_blocking(fd); error != 0) return failure(start_failure(program_name, error));
    widen_pipe(fd);
  }

  FileActions actions;
  actions.dup2(input.read_end.get(), STDIN_FILENO);
  actions.dup2(output.write_end.get(), STDOUT_FILENO);
  actions.dup2(errors.write_end.get(), STDERR_FILENO);
  if (!command.working_folder.empty()) actions.chdir(command.working_folder.c_str());
  if (actions.error() != 0) return failure(start_failure(program_name, actions.error()));
  SpawnAttributes attributes;
  if (attributes.error() != 0) return failure(start_failure(program_name, attributes.error()));

  std::vector<std::string> arguments;
  arguments.reserve(command.arguments.size() + 1);
  arguments.push_back(command.program.string());
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> environment = child_environment(command.environment);
  std::vector<char*> argv = pointer_array(arguments);
  std::vector<char*> envp = pointer_array(environment);

  pid_t pid = 0;
  int error = start_child(pid, [&](pid_t& started) {
    return ::posix_spawn(&started, command.program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  });
  if (error != 0) return failure(start_failure(program_name, error));
  input.read_end.reset();
  output.write_end.reset();
  errors.write_end.reset();

  // The pid stays ours until the watcher reaps it, so the pidfd cannot name
  // another process even when the child has already ended.
  ChildWatch watch{pid, UniqueDescriptor(open_pidfd(pid)), std::move(output.read_end), std::move(errors.read_end)};
  auto watcher = [watch = std::move(watch), sink = std::move(sink)]() mutable {
    watch_child(std::move(watch), std::move(sink));
  };
  try {
    std::thread(std::move(watcher)).detach();
  } catch (const std::system_error& thread_error) {
    ::kill(pid, SIGKILL);
    wait_and_reap(pid);
    return failure("failed to start " + program_name + ": cannot watch it (" + thread_error.what() + ")");
  }
  return ChildProcess(pid, input.write_end.release());
}

Result<bool> process_is_running(std::uint32_t pid) {
  if (!is_process_id(pid)) return false;
  // A zombie child not yet reaped still answers kill(), and counts as running.
  int error = signal_unless_reaped(static_cast<pid_t>(pid), 0);
  if (error == 0 || error == EPERM) return true;
  if (error == ESRCH) return false;
  return failure("cannot probe process " + std::to_string(pid) + ": " + error_text(error));
}

Status kill_process(std::uint32_t pid) {
  int error = is_process_id(pid) ? signal_unless_reaped(static_cast<pid_t>(pid), SIGKILL) : EINVAL;
  if (error != 0) return failure("cannot end process " + std::to_string(pid) + ": " + error_text(error));
  return {};
}

Status spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  FileActions actions;
  actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
  if (actions.error() != 0) return failure(start_failure(program, actions.error()));
  SpawnAttributes attributes;
  if (attributes.error() != 0) return failure(start_failure(program, attributes.error()));
  std::vector<std::string> argument_strings;
  argument_strings.reserve(arguments.size() + 1);
  argument_strings.push_back(program);
  argument_strings.insert(argument_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = pointer_array(argument_strings);

  pid_t pid = 0;
  int error = start_child(pid, [&](pid_t& started) {
    return ::posix_spawnp(&started, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  });
  if (error != 0) return failure(start_failure(program, error));
  try {
    std::thread([pid] { wait_and_reap(pid); }).detach();
  } catch (const std::system_error&) {
    // The program runs all the same; unreaped, it stays a zombie until this
    // program ends, which costs a process-table slot and nothing else.
  }
  return {};
}

}  // namespace sorv
