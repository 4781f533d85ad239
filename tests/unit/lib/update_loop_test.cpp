#include "updates/update_loop.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "browser/browsers_state.hpp"
#include "lib/engine_state.hpp"
#include "lib/last_notice.hpp"
#include "lib/main_window.hpp"
#include "support/fake_platform.hpp"
#include "updates/update_state.hpp"

namespace sorv {
namespace {

using namespace std::chrono_literals;
using CheckAnswer = Result<std::optional<AvailableUpdate>>;

AvailableUpdate release(const std::string& version, std::optional<std::string> notes = std::nullopt) {
  return {.version = version,
          .notes = std::move(notes),
          .package_url = "https://updates.example.test/sorv-office-" + version + ".zip",
          .signature = "c2lnbmVk"};
}

CheckAnswer found(AvailableUpdate update) { return std::optional<AvailableUpdate>(std::move(update)); }

// Bounded polling for what another thread does; no assertion on how long it takes.
template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 20000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

// An application with updates enabled, as start-up registers it when the
// update endpoint parses. The loop's waits are an hour long unless a test
// says otherwise, so only wake signals move it.
class UpdateLoopTest : public ::testing::Test {
 protected:

  // No task may outlive the test's application: the loop is brought to its
  // end with an installed update, then the runtime is left to go quiet.
  void TearDown() override {
    if (!started_) return;
    if (state() != "ready") finish_loop();
    if (!eventually([&] { return !updates().wake.lock()->send(); })) {
      ADD_FAILURE() << "the update loop did not end";
      // The loop still holds the application; it must not be the one to end it.
      new AppHandle(app);
      return;
    }
    app->runtime().wait_idle();
  }

  void start(UpdateLoopTimes times = {.first_wait = 1h, .later_wait = 1h, .prompt_delay = 0s}) {
    started_ = true;
    spawn_update_loop(app, endpoint, std::move(*fake.wake_receiver), times);
  }

  void finish_loop() {
    platform.queue_update_checks({found(release("9.9.9"))});
    platform.queue_downloads({testing::FakePlatform::DownloadScript{}});
    EXPECT_TRUE(update_check(updates()));
    EXPECT_TRUE(eventually([&] { return state() == "ready"; })) << phase_text();
  }

  Updates& updates() { return app->state<Updates>(); }
  Json phase() { return *updates().phase.lock(); }
  std::string phase_text() { return json_text(phase()); }
  std::string state() { return phase().value("state", ""); }
  std::size_t checks() { return platform.checked_endpoints().size(); }

  // Runs action while the loop is held inside the current download: each
  // piece is published under the phase lock, which is held here. False when
  // the download was over before the lock was taken.
  bool while_downloading(const std::function<void()>& action) {
    for (int i = 0; i < 1'000'000; ++i) {
      {
        auto held = updates().phase.lock();
        const std::string now = held->value("state", "");
        if (now == "downloading") {
          action();
          return true;
        }
        if (now != "checking") return false;
      }
      std::this_thread::yield();
    }
    return false;
  }

  testing::FakeApp fake{true};
  testing::FakePlatform& platform = fake.platform;
  AppHandle& app = fake.app;
  Url endpoint = *parse_url("https://updates.example.test/sorv-office/latest.json");

 private:
  bool started_ = false;
};

TEST_F(UpdateLoopTest, ACheckRequestEndsTheFirstWaitAtOnce) {
  start({.first_wait = 1h, .later_wait = 1h, .prompt_delay = 0s});
  EXPECT_EQ(state(), "idle");
  EXPECT_EQ(checks(), 0u);

  const auto before = phase_time_now();
  EXPECT_TRUE(update_check(updates()));
  ASSERT_TRUE(eventually([&] { return state() == "upToDate"; })) << phase_text();
  const auto after = phase_time_now();

  EXPECT_EQ(platform.checked_endpoints(), std::vector<std::string>{endpoint.text()});
  const auto at = phase().at("at").get<std::uint64_t>();
  EXPECT_GE(at, before);
  EXPECT_LE(at, after);
  EXPECT_EQ(phase_text(), R"({"at":)" + std::to_string(at) + R"(,"state":"upToDate"})");
}

TEST_F(UpdateLoopTest, TheFirstCheckComesAfterTheFirstWaitAndLaterOnesOnRequest) {
  platform.queue_update_checks({failure("could not reach updates.example.test")});
  start({.first_wait = 0s, .later_wait = 1h, .prompt_delay = 0s});
  ASSERT_TRUE(eventually([&] { return state() == "failed"; })) << phase_text();
  const auto at = phase().at("at").get<std::uint64_t>();
  EXPECT_EQ(phase_text(), R"({"at":)" + std::to_string(at) +
                              R"(,"message":"could not reach updates.example.test","state":"failed"})");
  EXPECT_EQ(checks(), 1u);

  // The failed phase stays until a request starts the next cycle, which
  // replaces it with its own outcome.
  EXPECT_TRUE(update_check(updates()));
  ASSERT_TRUE(eventually([&] { return state() == "upToDate"; })) << phase_text();
  EXPECT_EQ(checks(), 2u);
}

TEST_F(UpdateLoopTest, ChecksRequestedDuringADownloadLeadToExactlyOneMoreCycle) {
  start();
  // Each piece is published, so a long download leaves time to hold the loop
  // inside it; should the test thread come too late, it tries again.
  const std::vector<std::uint64_t> pieces(100'000, 1);
  std::size_t cycles = 0;
  bool held = false;
  for (int attempt = 0; attempt < 5 && !held; ++attempt) {
    platform.queue_update_checks({found(release("2.6.0"))});
    platform.queue_downloads({{.pieces = pieces, .total = pieces.size(), .outcome = failure("signature mismatch")}});
    EXPECT_TRUE(update_check(updates()));
    ++cycles;
    ASSERT_TRUE(eventually([&] { return checks() == cycles; }));
    held = while_downloading([&] {
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(update_check(updates()));
    });
    if (!held) {
      ASSERT_TRUE(eventually([&] { return state() == "failed"; })) << phase_text();
    }
  }
  ASSERT_TRUE(held) << "the test never caught the loop inside a download";

  // The download fails, and the one further cycle follows on its own.
  ++cycles;
  ASSERT_TRUE(eventually([&] { return checks() == cycles && state() == "upToDate"; }))
      << checks() << " checks, " << phase_text();
  finish_loop();
  EXPECT_EQ(checks(), cycles + 1) << "only the request after the extra cycle made another";
}

TEST_F(UpdateLoopTest, EachPieceIsPublishedWithTheBytesSoFar) {
  struct Case {
    std::optional<std::uint64_t> total;
    const char* total_text;
  };
  for (const Case& c : {Case{std::nullopt, "null"}, Case{std::uint64_t{10}, "10"}}) {
    auto on_piece = publish_download_progress(app, "2.6.0");
    on_piece(3, c.total);
    EXPECT_EQ(phase_text(),
              std::string(R"({"got":3,"state":"downloading","total":)") + c.total_text + R"(,"version":"2.6.0"})");
    on_piece(4, c.total);
    EXPECT_EQ(phase_text(),
              std::string(R"({"got":7,"state":"downloading","total":)") + c.total_text + R"(,"version":"2.6.0"})");
  }
}

TEST_F(UpdateLoopTest, APieceBeforeAFailedInstallLeavesTheFailure) {
  platform.queue_update_checks({found(release("2.6.0"))});
  platform.queue_downloads(
      {{.pieces = {5, 5}, .total = std::nullopt, .outcome = failure("invalid updater binary format")}});
  start({.first_wait = 0s, .later_wait = 1h, .prompt_delay = 0s});
  ASSERT_TRUE(eventually([&] { return state() == "failed"; })) << phase_text();
  EXPECT_EQ(phase().at("message"), "invalid updater binary format");
  EXPECT_TRUE(platform.installed().empty());
  EXPECT_TRUE(platform.message_boxes().empty());
}

struct ReadyCase {
  std::optional<std::string> notes;
  const char* phase;
};

void PrintTo(const ReadyCase& c, std::ostream* out) { *out << c.phase; }

class UpdateLoopReady : public UpdateLoopTest, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(UpdateLoopReady, AnInstalledUpdateIsReadyThenOfferedAndTheLoopEnds) {
  platform.queue_update_checks({found(release("2.6.0", GetParam().notes))});
  platform.queue_downloads({{.pieces = {5, 5}, .total = 10, .outcome = {}}});
  start({.first_wait = 0s, .later_wait = 1h, .prompt_delay = 0s});
  ASSERT_TRUE(eventually([&] { return state() == "ready"; })) << phase_text();
  EXPECT_EQ(phase_text(), GetParam().phase);
  ASSERT_EQ(platform.installed().size(), 1u);
  EXPECT_EQ(platform.installed()[0].package_url, "https://updates.example.test/sorv-office-2.6.0.zip");

  ASSERT_TRUE(eventually([&] { return !platform.message_boxes().empty(); }));
  EXPECT_EQ(platform.message_boxes()[0].box.text,
            "SORV Office 2.6.0 is installed. Restart now to use it? Agents at work keep running.");

  // The loop has let go of the receiving end: wake signals now go nowhere,
  // while the page's check request still answers true.
  ASSERT_TRUE(eventually([&] { return !updates().wake.lock()->send(); }));
  EXPECT_TRUE(update_check(updates()));
  app->runtime().wait_idle();
  EXPECT_EQ(checks(), 1u);
  EXPECT_EQ(state(), "ready");
  EXPECT_EQ(platform.message_boxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Notes, UpdateLoopReady,
                         ::testing::Values(ReadyCase{std::nullopt, R"({"notes":"","state":"ready","version":"2.6.0"})"},
                                           ReadyCase{"Faster tabs.",
                                                     R"({"notes":"Faster tabs.","state":"ready","version":"2.6.0"})"}));

TEST_F(UpdateLoopTest, ChecksRequestedBeforeTheFirstWaitMakeOneCycle) {
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(update_check(updates()));
  start();
  ASSERT_TRUE(eventually([&] { return state() == "upToDate" && checks() == 1; })) << checks() << " checks";
  finish_loop();
  EXPECT_EQ(checks(), 2u);
}

TEST(UpdateLoopTimes, AreTheShippedOnesUnlessATestBuildIsTold) {
  // Start-up takes these; the environment of this test sets no test seam.
  for (const UpdateLoopTimes& times : {UpdateLoopTimes{}, update_loop_times()}) {
    EXPECT_EQ(times.first_wait, 20s);
    EXPECT_EQ(times.later_wait, 43200s);
    EXPECT_EQ(times.prompt_delay, 5s);
  }
}

TEST(SetupApp, StartsTheUpdateLoopWithTheEndpoint) {
  testing::FakeApp fake(true);
  testing::FakePlatform& platform = fake.platform;
  AppHandle app = fake.app;
  const Url endpoint = *parse_url("https://updates.example.test/sorv-office/latest.json");

  ASSERT_TRUE(setup_app(app, std::move(*fake.wake_receiver), endpoint));
  // The first wait is the shipped 20 s; a request ends it.
  platform.queue_update_checks({found(release("2.6.0"))});
  platform.queue_downloads({testing::FakePlatform::DownloadScript{}});
  EXPECT_TRUE(update_check(app->state<Updates>()));
  ASSERT_TRUE(eventually([&] { return platform.installed().size() == 1; }));
  EXPECT_EQ(platform.checked_endpoints(), std::vector<std::string>{endpoint.text()});
  // The shipped prompt waits 5 s before it asks; the engine's start failure
  // is reported from a thread of its own. Both hold the application until then.
  ASSERT_TRUE(eventually([&] { return !platform.message_boxes().empty() && !platform.scripts().empty(); }));
  app->runtime().wait_idle();
}

}  // namespace
}  // namespace sorv
