/*
 * Runs real shell scripts through spawn_sidecar and spawn_detached and checks what comes back:
 * output pieces, exit codes, error texts and whether a process still runs. A test hands the
 * Recorder's sink to the spawn, waits in expect_closed until the event stream has closed, and only
 * then reads the recorded events. The Recorder's state is guarded by one mutex, because the sink
 * may be called while the test's thread reads. The tests rely on /bin/sh and on /proc.
 */
#include "platform/child_process.hpp"
#include "platform/child_process_event_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorv {
namespace {

using namespace std::chrono_literals;
using Kind = ProcessEvent::Kind;

// Generous: a child that should end at once is only waited for this long so
// that a fault shows as a failure rather than a hung test.
constexpr auto kPatience = 10s;

// Collects a child's events; the state is shared with the sink so that a
// late event after a failed wait cannot touch a destroyed recorder.
class Recorder {
 public:
  ProcessEventSink sink() {
    auto state = state_;
    return ProcessEventSink{
        [state](ProcessEvents batch) {
          std::lock_guard lock(state->mutex);
          if (state->closed_count > 0) ++state->events_after_close;
          // One reader serves all batches of a child, and the bytes of each event are copied into
          // an owned string, so a recorded event does not depend on the batch it came in.
          state->reader.read(batch, [&](const ProcessEvent& event) {
            state->events.push_back(Event{event.kind, std::string(event.bytes), event.exit_code, event.edges});
          });
        },
        [state] {
          std::lock_guard lock(state->mutex);
          // A promise can be set only once and throws on a second try. Counting first lets a
          // repeated close show up in expect_closed instead of throwing inside the sink.
          if (++state->closed_count == 1) state->closed.set_value();
        }};
  }

  // Waits for on_closed and checks what every child's stream must end with.
  void expect_closed() {
    // A failed ASSERT here leaves only this function; the calling test goes on with its next line.
    ASSERT_EQ(closed_.wait_for(kPatience), std::future_status::ready) << "the event stream did not close";
    std::lock_guard lock(state_->mutex);
    ASSERT_FALSE(state_->events.empty());
    EXPECT_EQ(state_->events.back().kind, Kind::terminated);
    int terminated = 0;
    // The comparison adds 0 or 1, so this counts the terminated events. Together with the check of
    // the last event it proves that nothing follows the end.
    for (const auto& event : state_->events) terminated += event.kind == Kind::terminated;
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(state_->closed_count, 1);
    EXPECT_EQ(state_->events_after_close, 0);
  }

  struct Event {
    Kind kind;
    std::string bytes;
    std::optional<std::int32_t> exit_code;
    PieceEdges edges;
  };

  std::vector<Event> events(Kind kind) {
    std::lock_guard lock(state_->mutex);
    std::vector<Event> found;
    for (const auto& event : state_->events) {
      if (event.kind == kind) found.push_back(event);
    }
    return found;
  }

  std::vector<std::string> pieces(Kind kind) {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> found;
    for (const auto& event : state_->events) {
      if (event.kind == kind) found.push_back(event.bytes);
    }
    return found;
  }

  // Takes no lock of its own: pieces() locks the mutex, and a std::mutex must not be locked twice
  // by one thread.
  std::string text(Kind kind) {
    std::string joined;
    for (const auto& piece : pieces(kind)) joined += piece;
    return joined;
  }

  // Needs at least one recorded event, so call it after expect_closed. The code is read from the
  // last event, which expect_closed has checked to be the terminated one.
  std::optional<std::int32_t> exit_code() {
    std::lock_guard lock(state_->mutex);
    return state_->events.back().exit_code;
  }

  bool called() {
    std::lock_guard lock(state_->mutex);
    return !state_->events.empty() || state_->closed_count > 0;
  }

 private:
  struct State {
    std::mutex mutex;
    ProcessEventReader reader;
    std::vector<Event> events;
    int closed_count = 0;
    int events_after_close = 0;
    std::promise<void> closed;
  };
  // Must stay declared before closed_, whose initializer takes the future out of this state;
  // members are initialized in the order of their declaration.
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::future<void> closed_ = state_->closed.get_future();
};

SidecarCommand shell(const std::string& script, std::vector<std::string> arguments = {}) {
  // With "sh -c script", the next argument becomes $0. The extra "sh" fills that place, so that
  // the caller's arguments start at $1 and "$@" holds exactly them.
  SidecarCommand command{"/bin/sh", {"-c", script, "sh"}, {}, {}};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

class ChildProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep runs at the same time apart. The name of a
    // parameterized test contains a slash, which makes a nested folder, so the parents must be
    // created too.
    folder_ = std::filesystem::temp_directory_path() /
              ("sorv-child-process-test-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // Symbolic links are resolved because a test compares this path with the output of "pwd -P".
    folder_ = std::filesystem::canonical(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  Recorder recorder_;
};

TEST_F(ChildProcessTest, ReportsBothStreamsLineByLineThenTheExitCode) {
  auto child = spawn_sidecar(shell("printf 'out1\\nout2'; printf 'err1\\r\\nerr2\\rerr3\\n' >&2; exit 3"),
                             recorder_.sink());
  ASSERT_TRUE(child) << child.error();
  recorder_.expect_closed();
  // "out2" has no line end, so it comes out as a piece of its own when the stream ends.
  EXPECT_EQ(recorder_.pieces(Kind::stdout_piece), (std::vector<std::string>{"out1\n", "out2"}));
  // The carriage return alone ends a piece only when no line feed was at hand.
  auto errors = recorder_.pieces(Kind::stderr_piece);
  EXPECT_EQ(recorder_.text(Kind::stderr_piece), "err1\r\nerr2\rerr3\n");
  EXPECT_EQ(errors.front(), "err1\r\n");
  EXPECT_TRUE(recorder_.pieces(Kind::error).empty());
  EXPECT_EQ(recorder_.exit_code(), 3);
}

TEST_F(ChildProcessTest, ALineLongerThanAPieceComesInPiecesOfTheLimit) {
  // Five mebibytes without a line end, then a short line.
  auto child = spawn_sidecar(shell("head -c 5242880 /dev/zero | tr '\\0' x; printf '\\nend\\n'"), recorder_.sink());
  ASSERT_TRUE(child) << child.error();
  recorder_.expect_closed();
  const auto pieces = recorder_.events(Kind::stdout_piece);
  ASSERT_EQ(pieces.size(), 4u);
  const std::size_t limit = piece_limit_bytes;
  // The x's left after two full pieces. The expected four pieces hold only while this rest and its
  // line feed fit into a third piece.
  const std::size_t rest = 5242880 - 2 * limit;
  EXPECT_EQ(pieces[0].bytes, std::string(limit, 'x'));
  EXPECT_EQ(pieces[1].bytes, std::string(limit, 'x'));
  EXPECT_EQ(pieces[2].bytes, std::string(rest, 'x') + "\n");
  EXPECT_EQ(pieces[3].bytes, "end\n");
  // Each pair is (continues_line, line_goes_on). The long line opens with (false, true), has
  // (true, true) in its middle and closes with (true, false); "end" is a whole line and has
  // neither mark.
  const std::vector<std::pair<bool, bool>> edges{{false, true}, {true, true}, {true, false}, {false, false}};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(std::make_pair(pieces[i].edges.continues_line, pieces[i].edges.line_goes_on), edges[i]) << "piece " << i;
  }
}

struct EndCase {
  const char* name;
  const char* script;
  // Empty when a signal ended the child, as there is no exit code then.
  std::optional<std::int32_t> exit_code;
};

class ChildEndTest : public ChildProcessTest, public testing::WithParamInterface<EndCase> {};

TEST_P(ChildEndTest, GivesTheExitCodeAndCountsTheChildAsGone) {
  auto child = spawn_sidecar(shell(GetParam().script), recorder_.sink());
  ASSERT_TRUE(child) << child.error();
  recorder_.expect_closed();
  EXPECT_EQ(recorder_.exit_code(), GetParam().exit_code);
  // The handle is still in scope here, so the child must count as gone even before its owner
  // releases it.
  EXPECT_EQ(process_is_running(child->pid()), false);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildEndTest,
                         testing::Values(EndCase{"success", "exit 0", 0}, EndCase{"failure", "exit 3", 3},
                                         EndCase{"high_code", "exit 255", 255},
                                         EndCase{"killed_by_signal", "kill -9 $$", std::nullopt},
                                         EndCase{"terminated_by_signal", "kill -TERM $$", std::nullopt}),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(ChildProcessTest, PassesArgumentsFolderAndEnvironmentExactly) {
  ::setenv("SORV_CHILD_TEST_REPLACED", "inherited", 1);
  ::setenv("SORV_CHILD_TEST_KEPT", "kept", 1);
  // printf repeats its format for each argument, so the brackets show where one begins and ends,
  // even an empty one. The last command prints the first eight bytes of the shell's own command
  // line, which is the program path with its closing null byte.
  auto command = shell(
      "printf '[%s]\\n' \"$@\"; pwd -P; "
      "printf '%s\\n' \"$SORV_CHILD_TEST_ADDED\" \"$SORV_CHILD_TEST_REPLACED\" \"$SORV_CHILD_TEST_KEPT\"; "
      "env | grep -c '^SORV_CHILD_TEST_REPLACED='; "
      "head -c 8 /proc/$$/cmdline",
      {"two words", "it's \"quoted\"", "", "$HOME *", "tab\there"});
  command.working_folder = folder_;
  // A name given twice takes its last value, and it replaces the inherited one: the script must
  // print "replaced", and grep must count one entry, not two or three.
  command.environment = {{"SORV_CHILD_TEST_ADDED", "added value"},
                         {"SORV_CHILD_TEST_REPLACED", "first"},
                         {"SORV_CHILD_TEST_REPLACED", "replaced"}};
  auto child = spawn_sidecar(command, recorder_.sink());
  ::unsetenv("SORV_CHILD_TEST_REPLACED");
  ::unsetenv("SORV_CHILD_TEST_KEPT");
  // The variables are removed before this check, since a failure returns at once and would leave
  // them set for later tests.
  ASSERT_TRUE(child) << child.error();
  recorder_.expect_closed();
  // The length 8 is given because a std::string built from the plain literal would stop before the
  // null byte.
  EXPECT_EQ(recorder_.text(Kind::stdout_piece),
            "[two words]\n[it's \"quoted\"]\n[]\n[$HOME *]\n[tab\there]\n" + folder_.string() +
                "\nadded value\nreplaced\nkept\n1\n" + std::string("/bin/sh\0", 8));
  EXPECT_EQ(recorder_.text(Kind::stderr_piece), "");
  EXPECT_EQ(recorder_.exit_code(), 0);
}

TEST_F(ChildProcessTest, StartFailuresNameTheReasonAndNeverCallTheSink) {
  auto not_executable = folder_ / "sorv-node";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // mode is changed to one without execute permission.
  std::ofstream(not_executable) << "#!/bin/sh\n";
  ::chmod(not_executable.c_str(), 0644);

  struct Case {
    SidecarCommand command;
    std::string error;
  };
  // The error names only the file name of the program, not its path. In the last case the program
  // exists and the working folder does not, yet the text still names the program.
  const std::vector<Case> cases{
      {SidecarCommand{folder_ / "missing" / "sorv-node", {}, {}, {}},
       "failed to start sorv-node: No such file or directory"},
      {SidecarCommand{not_executable, {}, {}, {}}, "failed to start sorv-node: Permission denied"},
      {SidecarCommand{"/bin/sh", {"-c", "exit 0"}, folder_ / "missing", {}},
       "failed to start sh: No such file or directory"},
  };
  for (const auto& test : cases) {
    // A recorder for each case, so that a call to the sink is blamed on the case that caused it.
    Recorder recorder;
    auto child = spawn_sidecar(test.command, recorder.sink());
    ASSERT_FALSE(child) << test.error;
    EXPECT_EQ(child.error(), test.error);
    EXPECT_FALSE(recorder.called()) << test.error;
  }
}

TEST_F(ChildProcessTest, ReleasingTheChildClosesItsInputAndLetsItGoOn) {
  {
    auto child = spawn_sidecar(shell("cat >/dev/null; echo closed"), recorder_.sink());
    ASSERT_TRUE(child) << child.error();
    // Ownership moves here, and both objects are destroyed at the closing brace. cat ends only
    // once its input is closed, and "closed" with exit code 0 shows that the script ran on to its
    // end instead of being killed.
    ChildProcess moved = std::move(*child);
  }
  recorder_.expect_closed();
  EXPECT_EQ(recorder_.text(Kind::stdout_piece), "closed\n");
  EXPECT_EQ(recorder_.exit_code(), 0);
}

TEST_F(ChildProcessTest, ARunningChildRunsUntilKilledAndIsThenGone) {
  std::uint32_t pid = 0;
  {
    // exec puts sleep in the place of the shell, so the process number names the sleeping program
    // itself. Thirty seconds is longer than kPatience, so a kill without effect fails the wait.
    auto child = spawn_sidecar(shell("exec sleep 30"), recorder_.sink());
    ASSERT_TRUE(child) << child.error();
    pid = child->pid();
  }
  EXPECT_EQ(process_is_running(pid), true);
  ASSERT_TRUE(kill_process(pid));
  recorder_.expect_closed();
  EXPECT_EQ(recorder_.exit_code(), std::nullopt);
  EXPECT_EQ(process_is_running(pid), false);
  // The number may belong to another process by now; it is not this child.
  EXPECT_FALSE(kill_process(pid));
}

TEST(ProcessProbe, NumbersThatNameNoSingleProcessAreNotRunning) {
  // To the system call kill, 0 means the caller's own process group, and UINT32_MAX turned into a
  // signed number is -1, which means every process it may signal. Neither names one process.
  EXPECT_EQ(process_is_running(0), false);
  EXPECT_EQ(process_is_running(UINT32_MAX), false);
  EXPECT_EQ(process_is_running(static_cast<std::uint32_t>(::getpid())), true);
}

TEST_F(ChildProcessTest, AGrandchildHoldingTheOutputDoesNotDelayTheEnd) {
  // The background sleep inherits the output pipe and holds it open for 30 seconds. Waiting for
  // the end of the output would therefore outlast kPatience and fail expect_closed.
  auto child = spawn_sidecar(shell("sleep 30 & echo $!; exit 0"), recorder_.sink());
  ASSERT_TRUE(child) << child.error();
  recorder_.expect_closed();
  EXPECT_EQ(recorder_.exit_code(), 0);
  auto grandchild = recorder_.pieces(Kind::stdout_piece);
  ASSERT_EQ(grandchild.size(), 1u);
  // The script printed the number of the sleeper; stoul stops at the line feed. Killing it keeps
  // it from outliving the test.
  EXPECT_TRUE(kill_process(static_cast<std::uint32_t>(std::stoul(grandchild.front()))));
}

TEST(FindSidecar, FindsAnExecutableBesideTheProgramOnly) {
  // The link leads to the running test program, which is the one executable sure to lie beside
  // itself.
  auto self = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(find_sidecar(self.filename().string()), self);
  auto missing = find_sidecar("sorv-no-such-sidecar");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot find sidecar program sorv-no-such-sidecar beside the program");
}

TEST_F(ChildProcessTest, DetachedProgramIsFoundOnPathWithInputFromNowhere) {
  auto marker = folder_ / "marker";
  // cat ends only when its input ends: it would wait forever on a terminal.
  ASSERT_TRUE(spawn_detached("sh", {"-c", "cat >/dev/null && echo done > \"$1.part\" && mv \"$1.part\" \"$1\"", "sh",
                                    marker.string()}));
  // The script writes to "marker.part" and renames it when done, so once the marker exists its
  // content is complete.
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  std::ifstream written(marker);
  std::string line;
  std::getline(written, line);
  EXPECT_EQ(line, "done");

  // Even for a detached program, a failed start is reported to the caller.
  auto missing = spawn_detached("sorv-no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "failed to start sorv-no-such-program: No such file or directory");
}

}  // namespace
}  // namespace sorv
