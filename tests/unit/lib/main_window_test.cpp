#include "lib/main_window.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "lib/engine_state.hpp"
#include "lib/failure_page.hpp"
#include "lib/run.hpp"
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
  EXPECT_TRUE(options->webview.navigation_filter(*parse_url("http://127.0.0.1:9/x")));
  EXPECT_FALSE(options->webview.navigation_filter(*parse_url("http://127.0.0.1:8/x")));

  EXPECT_FALSE(*fake.app->state<Engine>().child.lock());
  // The failure page comes from a thread of its own, 0.8 s later.
  for (int i = 0; i < 100 && fake.platform.scripts().empty(); ++i) std::this_thread::sleep_for(50ms);
  auto scripts = fake.platform.scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].source.find(json_string(title_could_not_start)), std::string::npos);
  EXPECT_NE(scripts[0].source.find("sorv-node"), std::string::npos) << "the platform's reason is shown";
}

TEST(SetupApp, FailsWhenMainCannotBeMade) {
  testing::FakeApp fake;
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
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<window_command::Unminimize>(commands[0].command));
  EXPECT_TRUE(std::holds_alternative<window_command::SetFocus>(commands[1].command));
  EXPECT_TRUE(fake.platform.scripts().empty());
  EXPECT_TRUE(fake.platform.loads().empty());
}

TEST(OnRunEvent, ExitWithoutAnEngineEndsAtOnce) {
  testing::FakeApp fake;
  on_run_event(fake.app, RunEvent::ready);
  on_run_event(fake.app, RunEvent::exit);
  EXPECT_FALSE(*fake.app->state<Engine>().child.lock());
}

}  // namespace
}  // namespace sorv
