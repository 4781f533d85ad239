/*
 * Runs start-up, focusing of the main window and the handling of run events against a fake
 * application. Its platform records windows, window commands and scripts, so a test calls one
 * function and then reads what was recorded. The run-event cases also start a real /bin/sh child,
 * put it in the Engine state and learn of its end through a future, so they need a system that has
 * that shell.
 */
#include "lib/main_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "lib/engine_state.hpp"
#include "lib/failure_page.hpp"
#include "lib/run.hpp"
#include "platform/child_process.hpp"
#include "support/fake_platform.hpp"

namespace sorv {
namespace {

using namespace std::chrono_literals;

TEST(SetupApp, OpensMainOnTheSplashAndReportsAFailedEngineLater) {
  testing::FakeApp fake;
  auto [sender, receiver] = make_wake_channel();
  // The test binary has no engine beside it, so the start fails.
  ASSERT_TRUE(setup_app(fake.app, std::move(receiver), std::nullopt));

  auto options = fake.platform.window_options("main");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->title, "SORV Office");
  EXPECT_EQ(options->inner_size.width, 1360);
  EXPECT_EQ(options->inner_size.height, 860);
  EXPECT_EQ(options->min_inner_size.width, 900);
  EXPECT_EQ(options->min_inner_size.height, 600);
  EXPECT_EQ(options->webview.label, "main");
  EXPECT_EQ(options->webview.first_url.text(), "sorv://localhost/index.html");
  EXPECT_TRUE(options->webview.init_scripts.empty());
  EXPECT_FALSE(options->webview.on_new_window);
  EXPECT_FALSE(options->webview.profile_folder);

  // The filter shares the office address with the engine's watcher.
  *fake.app->state<OfficeUrl>().address->lock() = *parse_url("http://127.0.0.1:9/");
  // The address was stored after setup_app had built the filter, so the filter has to read the
  // shared value at each call and not a copy. The two addresses differ only in the port, 9 against
  // 8.
  EXPECT_TRUE(options->webview.navigation_filter(*parse_url("http://127.0.0.1:9/x")));
  EXPECT_FALSE(options->webview.navigation_filter(*parse_url("http://127.0.0.1:8/x")));

  // A failed start leaves the child slot empty, although setup_app itself reported success above.
  EXPECT_FALSE(*fake.app->state<Engine>().child.lock());
  // The failure page comes from a thread of its own, 0.8 s later.
  for (int i = 0; i < 100 && fake.platform.scripts().empty(); ++i) std::this_thread::sleep_for(50ms);
  // The loop above gives up after 100 rounds of 50 ms, about 5 s. The size check must come before
  // scripts[0], which does not exist if nothing arrived.
  auto scripts = fake.platform.scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].source.find(json_string(title_could_not_start)), std::string::npos);
  EXPECT_NE(scripts[0].source.find("sorv-node"), std::string::npos) << "the platform's reason is shown";
}

TEST(SetupApp, FailsWhenMainCannotBeMade) {
  testing::FakeApp fake;
  // With a window labelled main already there, setup_app cannot make its own and has to report
  // that.
  fake.platform.add_window("main");
  auto [sender, receiver] = make_wake_channel();
  EXPECT_FALSE(setup_app(fake.app, std::move(receiver), std::nullopt));
}

TEST(FocusMainWindow, UnminimizesThenFocusesAndIgnoresTheArguments) {
  testing::FakeApp fake;
  focus_main_window(fake.app, {"--anything"}, "/tmp");
  EXPECT_TRUE(fake.platform.window_commands().empty()) << "no window, nothing to do";

  fake.platform.add_window("main");
  focus_main_window(fake.app, {"sorv-office", "--x"}, "/elsewhere");
  auto commands = fake.platform.window_commands();
  // Exactly two commands: neither the arguments nor the folder may add one. The indexes below also
  // fix their order.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<window_command::Unminimize>(commands[0].command));
  EXPECT_TRUE(std::holds_alternative<window_command::SetFocus>(commands[1].command));
  EXPECT_TRUE(fake.platform.scripts().empty());
  EXPECT_TRUE(fake.platform.loads().empty());
}

// How an engine child ended, as the child-process service reports it.
class EngineEnd {
 public:
  // The callback copies the shared pointer, so the promise stays valid when a child reports its
  // end after this object is gone, as may happen in the case that does not wait. A promise takes
  // one value: a second terminated record would make set_value throw.
  ProcessEventSink sink() {
    auto ended = ended_;
    return ProcessEventSink{[ended](ProcessEvents events) {
                              for (const auto& record : events.records()) {
                                if (record.what == ProcessEvents::What::terminated) ended->set_value(record.exit_code);
                              }
                            },
                            [] {}};
  }
  // The exit code (none: ended by a signal), or a failure when it still runs.
  std::optional<std::optional<std::int32_t>> wait(std::chrono::seconds patience) {
    // The outer optional says whether the child ended in time, the inner one whether it had an
    // exit code. get() uses the future up, so wait may be repeated after a timeout but not after a
    // success.
    if (end_.wait_for(patience) != std::future_status::ready) return std::nullopt;
    return end_.get();
  }

 private:
  // Must stay declared before end_: members are initialised in declaration order, and end_ takes
  // its future from this promise.
  std::shared_ptr<std::promise<std::optional<std::int32_t>>> ended_ =
      std::make_shared<std::promise<std::optional<std::int32_t>>>();
  std::future<std::optional<std::int32_t>> end_ = ended_->get_future();
};

struct RunEventCase {
  const char* name;
  RunEvent event;
  // What the engine does; its input is a pipe from the program.
  const char* script;
  // Whether the event must empty the Engine slot; exit_code is compared only when this is true.
  bool stopped;
  // How the engine ends once stopped: by itself with 0, or killed.
  std::optional<std::int32_t> exit_code;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RunEventCase.
void PrintTo(const RunEventCase& test, std::ostream* out) { *out << test.name; }

class OnRunEventTest : public ::testing::TestWithParam<RunEventCase> {};

TEST_P(OnRunEventTest, StopsTheEngineOnlyAtExit) {
  const RunEventCase& test = GetParam();
  testing::FakeApp fake;
  EngineEnd end;
  auto child = spawn_sidecar(SidecarCommand{"/bin/sh", {"-c", test.script}, {}, {}}, end.sink());
  ASSERT_TRUE(child) << child.error();
  *fake.app->state<Engine>().child.lock() = std::move(*child);

  on_run_event(fake.app, test.event);

  EXPECT_EQ(fake.app->state<Engine>().child.lock()->has_value(), !test.stopped);
  if (!test.stopped) {
    // A zero wait only polls. The child is still there because its input pipe is open and cat
    // waits for more.
    EXPECT_FALSE(end.wait(0s)) << "the engine still runs";
    fake.app->state<Engine>().child.lock()->reset();  // closes its input: it ends
    return;
  }
  // Ten seconds is an upper limit, and it is shorter than the 60 s sleep, so a sleep that nobody
  // killed fails here. The assertion tests the outer optional only; *how may still be empty for a
  // killed child.
  const auto how = end.wait(10s);
  ASSERT_TRUE(how) << "the engine still runs after the exit event";
  EXPECT_EQ(*how, test.exit_code);
}

// cat returns 0 once its input closes, while sleep never reads its input and has to be killed.
// exec replaces the shell with sleep, so the signal reaches sleep itself and not a shell that
// would leave it behind.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnRunEventTest,
    ::testing::Values(RunEventCase{"ExitEndsAnEngineThatStopsWithItsInput", RunEvent::exit, "cat >/dev/null", true, 0},
                      RunEventCase{"ExitKillsAnEngineThatIgnoresItsInput", RunEvent::exit, "exec sleep 60", true,
                                   std::nullopt},
                      RunEventCase{"ReadyLeavesTheEngineRunning", RunEvent::ready, "cat >/dev/null", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OnRunEvent, ExitWithoutAnEngineDoesNothing) {
  testing::FakeApp fake;
  on_run_event(fake.app, RunEvent::exit);
  EXPECT_FALSE(*fake.app->state<Engine>().child.lock());
  EXPECT_TRUE(fake.platform.scripts().empty());
}

}  // namespace
}  // namespace sorv
