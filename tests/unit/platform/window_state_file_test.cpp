/*
 * Covers the two halves of restoring a window: whether a saved position can still be reached on
 * the present monitors, and how the state file is read and written. The reachability cases are
 * pure arithmetic on rectangles, many of them near the limits of int. The file cases write JSON
 * into a folder of their own and load it, checking that one bad entry is dropped alone while a
 * file damaged as a whole is an error. A last round trip saves states and expects the same ones
 * back.
 */
#include "platform/window_state_file.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>

#include "common/json_text.hpp"

namespace sorv {
namespace {

// A folder of the test's own, removed with it.
class StateFolder {
 public:
  // The process id separates concurrent runs and the counter separates folders made within one
  // run, so two StateFolder objects never share a file.
  StateFolder()
      : path_(std::filesystem::path(testing::TempDir()) /
              ("window-state-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++))) {
    std::filesystem::create_directories(path_);
  }
  ~StateFolder() { std::filesystem::remove_all(path_); }
  std::filesystem::path file() const { return path_ / ".window-state.json"; }
  std::filesystem::path write(const std::string& text) const {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned. An earlier file is overwritten.
    std::ofstream(file(), std::ios::binary) << text;
    return file();
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

const ScreenArea full_hd{0, 0, 1920, 1080};

struct ReachCase {
  const char* name;
  SavedWindowState state;
  std::vector<ScreenArea> monitors;
  bool reachable;
};

// Sets only the geometry; the flags keep their defaults because reachability is judged here by
// position and size.
SavedWindowState at(int x, int y, int width, int height) {
  return SavedWindowState{.x = x, .y = y, .width = width, .height = height};
}

void PrintTo(const ReachCase& test, std::ostream* out) { *out << test.name; }

class PositionReachableTest : public testing::TestWithParam<ReachCase> {};

TEST_P(PositionReachableTest, JudgesTheTopBand) {
  EXPECT_EQ(position_reachable(GetParam().state, GetParam().monitors), GetParam().reachable);
}

// At x = 1856 a window shows 1920 - 1856 = 64 columns on the full HD screen and counts as
// reachable; at 1857 it shows 63 and does not. Several cases have edges that do not fit in int:
// 2147483000 + 1000 is 2147484000, beyond 2147483647, so sums must be made in a wider type. From x
// = -2147483000 a width of INT_MAX ends at 647, which is on screen, whereas INT_MIN + INT_MAX ends
// at -1, just off it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionReachableTest,
    testing::Values(
        ReachCase{"inside", at(100, 100, 800, 600), {full_hd}, true},
        ReachCase{"band_of_64_on_the_right_edge", at(1856, 0, 800, 600), {full_hd}, true},
        ReachCase{"band_of_63_on_the_right_edge", at(1857, 0, 800, 600), {full_hd}, false},
        ReachCase{"title_bar_above_the_top", at(100, -1, 800, 600), {full_hd}, false},
        ReachCase{"smaller_than_the_band", at(0, 0, 10, 10), {full_hd}, true},
        ReachCase{"right_edge_past_int_max", at(2147483000, 0, 1000, 600), {full_hd}, false},
        ReachCase{"largest_values", at(INT_MAX, INT_MAX, INT_MAX, INT_MAX), {full_hd}, false},
        ReachCase{"smallest_position_largest_size", at(INT_MIN, INT_MIN, INT_MAX, INT_MAX), {full_hd}, false},
        ReachCase{"far_left_but_wide_enough_to_reach", at(-2147483000, 0, INT_MAX, 600), {full_hd}, true},
        ReachCase{"edges_past_int_max_on_a_far_monitor", at(0, INT_MAX - 40, 800, 600), {{0, INT_MAX - 100, 1920, 1080}}, true},
        ReachCase{"monitor_far_right", at(2147483100, 0, 100, 600), {{2147483000, 0, 1000, 1080}}, true},
        ReachCase{"on_the_second_monitor", at(2000, 100, 800, 600), {full_hd, {1920, 0, 1920, 1080}}, true},
        ReachCase{"no_monitor", at(0, 0, 800, 600), {}, false}),
    [](const testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

constexpr const char* good_main =
    R"("main":{"x":10,"y":20,"width":800,"height":600,"maximized":false,"visible":true,"decorated":true,"fullscreen":false})";
// What good_main must load as. The flags are left out because their defaults stand for the values
// the JSON spells out.
const SavedWindowState main_state{.x = 10, .y = 20, .width = 800, .height = 600};

// An entry for another window, with one field set to the given JSON text.
std::string other_with(const std::string& field, const std::string& value) {
  // Starts from an entry that is valid in every field, so a rejection can only come from the one
  // field changed below.
  Json entry = Json::parse(
      R"({"x":1,"y":2,"width":300,"height":200,"maximized":true,"visible":true,"decorated":false,"fullscreen":false})");
  // An empty value removes the field, which gives the missing_field case.
  if (value.empty()) {
    entry.erase(field);
  } else {
    // The value is JSON text, so its type is kept: 1 becomes a number, "10" in quotes becomes a
    // string and null stays null.
    entry[field] = Json::parse(value);
  }
  return "\"popup-0\":" + entry.dump();
}

struct ReadCase {
  const char* name;
  std::string other_entry;
  bool other_kept;
};

void PrintTo(const ReadCase& test, std::ostream* out) { *out << test.name; }

class WindowStateReaderTest : public testing::TestWithParam<ReadCase> {};

TEST_P(WindowStateReaderTest, KeepsMainWhateverTheOtherEntryHolds) {
  StateFolder folder;
  // The entry for main is the same in each case; only the second entry varies. A bad one must
  // neither fail the load nor disturb main.
  auto states = load_window_states(folder.write("{" + std::string(good_main) + "," + GetParam().other_entry + "}"));
  ASSERT_TRUE(states.has_value()) << states.error();
  EXPECT_EQ(states->at("main"), main_state);
  EXPECT_EQ(states->contains("popup-0"), GetParam().other_kept);
}

// The int limits are tested on both sides: -2147483648 and 2147483647 are kept, one step further
// drops the entry instead of wrapping. Sizes must be above zero, while a negative x is fine.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowStateReaderTest,
    testing::Values(ReadCase{"well_formed", other_with("x", "-5"), true},
                    ReadCase{"smallest_int", other_with("x", "-2147483648"), true},
                    ReadCase{"largest_int", other_with("y", "2147483647"), true},
                    ReadCase{"below_int", other_with("x", "-2147483649"), false},
                    ReadCase{"above_int", other_with("x", "2147483648"), false},
                    ReadCase{"above_64_bits", other_with("width", "18446744073709551615"), false},
                    ReadCase{"huge_float", other_with("height", "1e30"), false},
                    ReadCase{"fraction", other_with("x", "1.5"), false},
                    ReadCase{"number_as_text", other_with("x", "\"10\""), false},
                    ReadCase{"zero_width", other_with("width", "0"), false},
                    ReadCase{"negative_height", other_with("height", "-5"), false},
                    ReadCase{"bool_as_number", other_with("visible", "1"), false},
                    ReadCase{"null_field", other_with("maximized", "null"), false},
                    ReadCase{"missing_field", other_with("fullscreen", ""), false},
                    ReadCase{"entry_not_an_object", "\"popup-0\":[1,2]", false},
                    ReadCase{"entry_null", "\"popup-0\":null", false}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(WindowStateFile, DamagedOrMissingFiles) {
  StateFolder folder;
  // A missing file means a first start and yields an empty map, not an error.
  EXPECT_EQ(load_window_states(folder.file()), SavedWindowStates{}) << "nothing saved yet";
  // Empty text, a top level that is no object, and JSON that is cut off each fail the whole load,
  // unlike a single bad entry.
  for (const char* text : {"", "[]", "{\"main\":", "\"main\""}) {
    EXPECT_FALSE(load_window_states(folder.write(text)).has_value()) << text;
  }
}

TEST(WindowStateFile, SavedStatesReadBack) {
  StateFolder folder;
  // Extreme integers and flags that differ between the two entries make a swapped, narrowed or
  // forgotten field show up in the comparison.
  const SavedWindowStates states{
      {"main", SavedWindowState{.x = INT_MIN, .y = INT_MAX, .width = INT_MAX, .height = 1, .maximized = true}},
      {"popup-3", SavedWindowState{.x = -40, .y = 7, .width = 420, .height = 320, .visible = false,
                                   .decorated = false, .fullscreen = true}}};
  ASSERT_TRUE(save_window_states(folder.file(), states).has_value());
  EXPECT_EQ(load_window_states(folder.file()), states);
}

}  // namespace
}  // namespace sorv
