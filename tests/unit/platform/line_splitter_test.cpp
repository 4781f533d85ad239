#include "platform/child_process_line_splitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorv {
namespace {

struct SplitCase {
  const char* name;
  std::vector<std::string> reads;
  bool stream_ends;
  std::vector<std::string> pieces;
};

std::vector<std::string> split(const SplitCase& test) {
  LineSplitter splitter;
  std::vector<std::string> pieces;
  for (const auto& read : test.reads) {
    for (auto& piece : splitter.push(read)) pieces.push_back(std::move(piece));
  }
  if (test.stream_ends) {
    if (auto last = splitter.finish()) pieces.push_back(std::move(*last));
  }
  return pieces;
}

class LineSplitterTest : public testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, CutsPiecesAsDocumented) { EXPECT_EQ(split(GetParam()), GetParam().pieces); }

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitterTest,
    testing::Values(
        SplitCase{"line_feeds", {"a\nb\n"}, true, {"a\n", "b\n"}},
        SplitCase{"crlf_then_rest_at_end", {"a\r\nb"}, true, {"a\r\n", "b"}},
        SplitCase{"line_feed_at_hand_wins", {"a\rb\n"}, false, {"a\rb\n"}},
        SplitCase{"lone_carriage_return", {"a\r"}, false, {"a\r"}},
        SplitCase{"carriage_return_then_waiting_bytes", {"a\rb"}, false, {"a\r"}},
        SplitCase{"carriage_return_before_line_feed_of_a_later_read", {"a\r", "\n"}, false, {"a\r", "\n"}},
        SplitCase{"reads_join_into_one_line", {"ab", "c", "d\ne"}, false, {"abcd\n"}},
        SplitCase{"unfinished_line_waits", {"abc"}, false, {}},
        SplitCase{"unfinished_line_is_last_piece", {"abc", "def"}, true, {"abcdef"}},
        SplitCase{"empty_lines", {"\n\n"}, true, {"\n", "\n"}},
        SplitCase{"empty_input", {}, true, {}},
        SplitCase{"empty_read", {""}, true, {}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(LineSplitter, FinishEmptiesTheBuffer) {
  LineSplitter splitter;
  splitter.push("tail");
  EXPECT_EQ(splitter.finish(), "tail");
  EXPECT_EQ(splitter.finish(), std::nullopt);
}

}  // namespace
}  // namespace sorv
