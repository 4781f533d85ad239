/*
 * Follows a device location from the platform's read to the script that posts it from the page.
 * read_location accepts or refuses one reading, poll_location repeats this on a schedule and
 * stores each outcome, and replay_location marks the page as ready and posts what is stored. The
 * stored position, the stored problem and the ready flag are shared by the whole process, so the
 * fixture resets them around each test. Polled results are posted only once the page is ready, so
 * the order of poll and replay in a test decides what is posted and when.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "location/location_poll.hpp"
#include "location/location_post.hpp"
#include "location/location_read.hpp"
#include "location/location_replay.hpp"
#include "location/location_report.hpp"
#include "location/location_state.hpp"
#include "support/fake_platform.hpp"

namespace sorv {
namespace {

using namespace std::chrono_literals;
using Reading = std::expected<GeoPosition, GeoFailure>;

// The fixed text before and after the body in a posted script. It has to match byte for byte, so a
// change to the script must be made here and in the test that spells out both scripts in full.
const std::string script_head =
    "void fetch('/api/location', { method: 'POST', headers: { 'content-type': 'application/json' }, body: ";
const std::string script_tail =
    " }).then(function() { window.dispatchEvent(new CustomEvent('sorv-device-location')); }).catch(function() {});";

// Makes a raw platform reading without any check of its range, so at(91, 0) can play an impossible
// position.
Reading at(double latitude, double longitude) { return GeoPosition{latitude, longitude}; }
Reading refused() { return std::unexpected(GeoFailure::denied); }
Reading failed() { return std::unexpected(GeoFailure::unavailable); }

const std::string denied_body = R"({"deviceProblem":"denied"})";
const std::string unavailable_body = R"({"deviceProblem":"unavailable"})";

// The stored results live for the whole process: back to their values at
// program load.
void reset_location_state() {
  *location_state::page_ready().lock() = false;
  // Each guard is a temporary that ends with its statement, so no two of the three locks are held
  // at once.
  location_state::last_location().lock()->reset();
  location_state::last_problem().lock()->reset();
}

class LocationTest : public ::testing::Test {
 protected:
  // Every test starts from, and leaves behind, the state at program load.
  LocationTest() {
    reset_location_state();
    fake.platform.add_window("main");
  }
  ~LocationTest() override { reset_location_state(); }

  // Runs the poller for as many reads as are queued, recording its pauses
  // instead of sleeping through them.
  void poll(std::vector<Reading> readings) {
    // Counted before the move below, which leaves readings without a dependable size. The count
    // also limits the poller to the readings that are queued.
    std::size_t reads = readings.size();
    fake.platform.queue_positions(std::move(readings));
    PollSchedule schedule;
    schedule.wait = [this](std::chrono::seconds pause) { pauses.push_back(pause); };
    schedule.reads = reads;
    poll_location(fake.app, schedule);
  }

  // The request body of every posted script, in order.
  std::vector<std::string> posted_bodies() {
    std::vector<std::string> bodies;
    for (const auto& script : fake.platform.scripts()) {
      EXPECT_EQ(script.label, "main");
      const std::string& source = script.source;
      // Both ends are checked first because the cut below subtracts their lengths. A foreign
      // script is recorded as a failure and skipped; a fatal assertion cannot be used in a
      // function that returns a value.
      if (!source.starts_with(script_head) || !source.ends_with(script_tail)) {
        ADD_FAILURE() << "not a location post: " << source;
        continue;
      }
      std::string literal = source.substr(script_head.size(), source.size() - script_head.size() - script_tail.size());
      // The body is JSON text written once more as a string literal. This parse takes off the
      // outer layer only, so the tests compare the body as text, and the order of keys and the
      // form of numbers count.
      bodies.push_back(Json::parse(literal).get<std::string>());
    }
    return bodies;
  }

  testing::FakeApp fake;
  std::vector<std::chrono::seconds> pauses;
};

TEST_F(LocationTest, DeniedAccessIsAskedAgainEveryMinuteAndPostedEachTime) {
  // Marks the page as ready first, so that each read below is posted at once.
  replay_location(fake.app);
  poll({refused(), refused(), refused()});
  // The last read is followed by a pause too: three reads, three pauses.
  EXPECT_EQ(pauses, (std::vector<std::chrono::seconds>{60s, 60s, 60s}));
  EXPECT_EQ(posted_bodies(), (std::vector<std::string>{denied_body, denied_body, denied_body}));
}

TEST_F(LocationTest, APositionOrAnUnavailableReadIsFollowedByAFifteenMinutePause) {
  // Latitude 91 lies beyond the pole, so that reading ends as unavailable and waits the long 900
  // s. Only a refusal gets the short 60 s.
  poll({at(52.375, 4.9), failed(), at(91, 0), refused()});
  EXPECT_EQ(pauses, (std::vector<std::chrono::seconds>{900s, 900s, 900s, 60s}));
  // An untouched schedule shows the default pauses, which poll leaves as they are.
  PollSchedule shipped;
  EXPECT_EQ(shipped.after_denied, 60s);
  EXPECT_EQ(shipped.otherwise, 900s);
}

TEST_F(LocationTest, AReadBeforeThePageIsReadyIsStoredAndPostedAtTheReplay) {
  poll({at(52.375, 4.9)});
  EXPECT_TRUE(fake.platform.scripts().empty());

  replay_location(fake.app);
  EXPECT_EQ(posted_bodies(), (std::vector<std::string>{R"({"device":{"latitude":52.38,"longitude":4.9}})"}));
}

TEST_F(LocationTest, AReplayWithNothingStoredPostsNothingButLetsTheNextReadThrough) {
  replay_location(fake.app);
  EXPECT_TRUE(fake.platform.scripts().empty());

  poll({failed()});
  EXPECT_EQ(posted_bodies(), (std::vector<std::string>{unavailable_body}));
}

TEST_F(LocationTest, TheReplayPostsTheStoredPositionThenTheLaterProblem) {
  // The refusal leaves the stored position in place, so the replay finds both. The other way
  // round, a good read removes the stored problem, as the next test shows.
  poll({at(52.375, 4.9), refused()});
  replay_location(fake.app);
  EXPECT_EQ(posted_bodies(),
            (std::vector<std::string>{R"({"device":{"latitude":52.38,"longitude":4.9}})", denied_body}));
}

TEST_F(LocationTest, AGoodReadClearsTheEarlierProblem) {
  poll({refused(), at(1, 2)});
  replay_location(fake.app);
  EXPECT_EQ(posted_bodies(), (std::vector<std::string>{R"({"device":{"latitude":1.0,"longitude":2.0}})"}));
}

TEST_F(LocationTest, AfterTheReplayAFailedReadPostsOnlyTheProblemAndKeepsThePosition) {
  poll({at(52.375, 4.9)});
  replay_location(fake.app);
  // Drops the post made by the replay, so that only what the next read posts is counted.
  fake.platform.clear_records();

  poll({failed()});
  EXPECT_EQ(posted_bodies(), (std::vector<std::string>{unavailable_body}));
  // This guard is held to the end of the test body; the fixture's destructor takes the same lock
  // only after that. Code that stores or replays a location must not be added below it.
  auto kept = location_state::last_location().lock();
  ASSERT_TRUE(kept->has_value());
  // The position is stored already rounded: 52.375 went in.
  EXPECT_EQ((*kept)->latitude, 52.38);
  EXPECT_EQ((*kept)->longitude, 4.9);
}

TEST_F(LocationTest, WithoutWebViewMainNothingIsPostedAndTheResultsStayStored) {
  fake.platform.remove_window("main");
  replay_location(fake.app);
  poll({at(10, 20), failed()});
  EXPECT_TRUE(fake.platform.scripts().empty());

  // The results wait for a later replay; posting never consumed them.
  fake.platform.add_window("main");
  replay_location(fake.app);
  EXPECT_EQ(posted_bodies(),
            (std::vector<std::string>{R"({"device":{"latitude":10.0,"longitude":20.0}})", unavailable_body}));
}

TEST_F(LocationTest, TheDelayedReplayMarksThePageReadyAndPostsWhatIsStored) {
  poll({refused()});
  // With a delay of zero the replay is due at once. The refusal above stays unposted until this
  // task has run.
  start_async_task(fake.app, replay_location_later(fake.app, 0ns));
  fake.app->runtime().wait_idle();
  EXPECT_EQ(posted_bodies(), (std::vector<std::string>{denied_body}));
  EXPECT_TRUE(*location_state::page_ready().lock());
}

TEST_F(LocationTest, TheScriptSendsTheBodyAsOneJsonStringLiteral) {
  replay_location(fake.app);
  poll({refused(), at(52.375, 4.9)});
  auto scripts = fake.platform.scripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].source,
            "void fetch('/api/location', { method: 'POST', headers: { 'content-type': 'application/json' }, "
            "body: \"{\\\"deviceProblem\\\":\\\"denied\\\"}\" }).then(function() { window.dispatchEvent(new "
            "CustomEvent('sorv-device-location')); }).catch(function() {});");
  EXPECT_EQ(scripts[1].source,
            "void fetch('/api/location', { method: 'POST', headers: { 'content-type': 'application/json' }, "
            "body: \"{\\\"device\\\":{\\\"latitude\\\":52.38,\\\"longitude\\\":4.9}}\" }).then(function() { "
            "window.dispatchEvent(new CustomEvent('sorv-device-location')); }).catch(function() {});");
}

TEST_F(LocationTest, ANamedDeviceListsItsKeysSortedAndEscapesItsTexts) {
  // Posts directly, without a replay before it, so post_device does not depend on the ready flag.
  // The name is given first and written last, because the keys are sorted, and -2 is written as
  // -2.0.
  post_device(fake.app, DeviceLocation{.name = "Desk", .detail = "a \"b\" \\c\n", .latitude = 1.5, .longitude = -2});
  EXPECT_EQ(posted_bodies(), (std::vector<std::string>{
                                 R"({"device":{"detail":"a \"b\" \\c\n","latitude":1.5,"longitude":-2.0,"name":"Desk"}})"}));
  auto scripts = fake.platform.scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].source.find(R"(\"detail\":\"a \\\"b\\\" \\\\c\\n\")"), std::string::npos)
      << "the body's own escapes are escaped once more inside the string literal";
  EXPECT_EQ(scripts[0].source.find('\n'), std::string::npos) << "the script is one line";
}

struct RoundingCase {
  double degrees;
  std::string written;
  // googletest finds this function by its name and uses it to describe the case; without it a
  // failure would show the raw bytes of the struct.
  friend void PrintTo(const RoundingCase& c, std::ostream* out) { *out << c.degrees << " -> " << c.written; }
};

class LocationRounding : public LocationTest, public ::testing::WithParamInterface<RoundingCase> {};

TEST_P(LocationRounding, PostsTwoDecimalsWithHalvesAwayFromZero) {
  replay_location(fake.app);
  // One number serves as latitude and longitude, so a case has to stay within the narrower range,
  // -90 to 90.
  poll({at(GetParam().degrees, GetParam().degrees)});
  const std::string& value = GetParam().written;
  EXPECT_EQ(posted_bodies(),
            (std::vector<std::string>{R"({"device":{"latitude":)" + value + R"(,"longitude":)" + value + "}}"}));
}

// 52.375 is exact in binary, so times 100 it is 5237.5, a true half, and goes to 5238; the
// negative goes to -5238. -0.004 becomes -0.4 and rounds to a zero that keeps its sign, hence
// "-0.0".
INSTANTIATE_TEST_SUITE_P(Cases, LocationRounding,
                         ::testing::Values(RoundingCase{52.375, "52.38"}, RoundingCase{-52.375, "-52.38"},
                                           RoundingCase{52.3749, "52.37"},
                                           // 1.005 * 100 is 100.49999999999999, below the half.
                                           RoundingCase{1.005, "1.0"}, RoundingCase{-0.004, "-0.0"},
                                           // Tested against the bounds before it is rounded up to them.
                                           RoundingCase{89.996, "90.0"}, RoundingCase{0.005, "0.01"},
                                           RoundingCase{-0.005, "-0.01"}));

struct BoundsCase {
  double latitude;
  double longitude;
  bool accepted;
  friend void PrintTo(const BoundsCase& c, std::ostream* out) {
    *out << "(" << c.latitude << ", " << c.longitude << ") " << (c.accepted ? "accepted" : "unavailable");
  }
};

class LocationBounds : public LocationTest, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(LocationBounds, AcceptsPositionsOnTheGlobeUnrounded) {
  const BoundsCase& bounds = GetParam();
  fake.platform.queue_positions({at(bounds.latitude, bounds.longitude)});
  // Calls the reader directly, without the poller. The result is still unrounded here, so 12.3456
  // has to come back as it went in and exact comparison is right.
  LocationReading reading = read_location(fake.platform);
  if (!bounds.accepted) {
    ASSERT_FALSE(reading.has_value());
    EXPECT_EQ(reading.error(), "unavailable");
    // Leaves before the lines below, which dereference a reading that a refused case does not
    // have.
    return;
  }
  ASSERT_TRUE(reading.has_value()) << reading.error();
  EXPECT_EQ(reading->latitude, bounds.latitude);
  EXPECT_EQ(reading->longitude, bounds.longitude);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The limits themselves are accepted. NaN compares false with every number, so a check written as
// "below -90 or above 90" would let it through; accepting only what lies inside the range refuses
// it, and the infinities as well.
INSTANTIATE_TEST_SUITE_P(Cases, LocationBounds,
                         ::testing::Values(BoundsCase{90, 12.3456, true}, BoundsCase{-90, 0, true},
                                           BoundsCase{0, 180, true}, BoundsCase{0, -180, true},
                                           BoundsCase{90.000001, 0, false}, BoundsCase{0, -180.5, false},
                                           BoundsCase{nan, 0, false}, BoundsCase{0, nan, false},
                                           BoundsCase{inf, 0, false}, BoundsCase{0, -inf, false}));

TEST_F(LocationTest, APlatformFailureBecomesOneOfTheTwoProblemTexts) {
  // The queue is read in order, so the first call below meets the refusal and the second the
  // failure.
  fake.platform.queue_positions({refused(), failed()});
  LocationReading denied = read_location(fake.platform);
  LocationReading unavailable = read_location(fake.platform);
  ASSERT_FALSE(denied.has_value());
  ASSERT_FALSE(unavailable.has_value());
  EXPECT_EQ(denied.error().data(), denied_problem.data()) << "the constant text itself, not a copy";
  EXPECT_EQ(unavailable.error().data(), unavailable_problem.data());
}

}  // namespace
}  // namespace sorv
