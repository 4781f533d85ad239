/*
 * Checks how LineSplitter cuts a stream of reads into pieces: at line ends, and at a size limit
 * when a line is too long. The helper split() pushes the reads through one splitter, finishes it
 * if the stream ends, and gives the pieces recorded by Pieces. One table covers line ends with the
 * default limit, another covers a limit of 8 bytes along with the marks for unfinished lines. The
 * last test checks the general rules on a long generated text with several limits.
 */
#include "platform/child_process_line_splitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.hpp"

namespace sorv {
namespace {

struct Piece {
  std::string bytes;
  bool continues_line = false;
  bool line_goes_on = false;
  bool operator==(const Piece&) const = default;
};

// Used in failure messages: a leading or trailing ellipsis stands for a line that began in an
// earlier piece or goes on in the next.
std::ostream& operator<<(std::ostream& out, const Piece& piece) {
  return out << (piece.continues_line ? "…" : "") << testing::PrintToString(piece.bytes)
             << (piece.line_goes_on ? "…" : "");
}

// Records the pieces handed over.
struct Pieces {
  std::vector<Piece> pieces;
  PieceHandler handler() {
    // Captures this object, so the object must stay in place while the handler is in use. The
    // bytes are copied, as a view need not stay valid after the call.
    return [this](std::string_view bytes, PieceEdges edges) {
      pieces.push_back(Piece{std::string(bytes), edges.continues_line, edges.line_goes_on});
    };
  }
};

// With stream_ends false, bytes still waiting in the splitter are not reported: a single read
// "abc" gives no piece at all.
std::vector<Piece> split(const std::vector<std::string>& reads, bool stream_ends,
                         std::size_t limit = piece_limit_bytes) {
  LineSplitter splitter(limit);
  Pieces out;
  for (const auto& read : reads) splitter.push(read, out.handler());
  if (stream_ends) splitter.finish(out.handler());
  return out.pieces;
}

std::vector<std::string> bytes_of(const std::vector<Piece>& pieces) {
  std::vector<std::string> bytes;
  for (const auto& piece : pieces) {
    // The cases that use this compare bytes alone, so a piece with a mark is reported here instead
    // of being lost.
    EXPECT_FALSE(piece.continues_line || piece.line_goes_on) << piece;
    bytes.push_back(piece.bytes);
  }
  return bytes;
}

struct SplitCase {
  const char* name;
  std::vector<std::string> reads;
  bool stream_ends;
  std::vector<std::string> pieces;
};

class LineSplitterTest : public testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, CutsPiecesAsDocumented) {
  EXPECT_EQ(bytes_of(split(GetParam().reads, GetParam().stream_ends)), GetParam().pieces);
}

// A carriage return ends a piece only if no line feed is at hand after it. "a\rb\n" in one read
// stays whole, while "a\rb" gives "a\r" and b waits. With "a\r" and "\n" in separate reads the
// first piece is already out, so the line feed becomes a piece of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitterTest,
    testing::Values(
        SplitCase{"line_feeds", {"a\nb\n"}, true, {"a\n", "b\n"}},
        SplitCase{"crlf_then_rest_at_end", {"a\r\nb"}, true, {"a\r\n", "b"}},
        SplitCase{"line_feed_at_hand_wins", {"a\rb\n"}, false, {"a\rb\n"}},
        SplitCase{"lone_carriage_return", {"a\r"}, false, {"a\r"}},
        SplitCase{"carriage_return_then_waiting_bytes", {"a\rb"}, false, {"a\r"}},
        SplitCase{"carriage_return_before_line_feed_of_a_later_read", {"a\r", "\n"}, false, {"a\r", "\n"}},
        SplitCase{"carriage_returns_after_the_last_line_feed", {"a\nb\rc\rd"}, true, {"a\n", "b\r", "c\r", "d"}},
        SplitCase{"reads_join_into_one_line", {"ab", "c", "d\ne"}, false, {"abcd\n"}},
        SplitCase{"unfinished_line_waits", {"abc"}, false, {}},
        SplitCase{"unfinished_line_is_last_piece", {"abc", "def"}, true, {"abcdef"}},
        SplitCase{"empty_lines", {"\n\n"}, true, {"\n", "\n"}},
        SplitCase{"empty_input", {}, true, {}},
        SplitCase{"empty_read", {""}, true, {}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(LineSplitter, FinishEmptiesTheBuffer) {
  LineSplitter splitter;
  Pieces out;
  splitter.push("tail", out.handler());
  EXPECT_EQ(splitter.pending_size(), 4u);
  splitter.finish(out.handler());
  // The second call finds nothing waiting and must not hand over the tail again or add an empty
  // piece.
  splitter.finish(out.handler());
  EXPECT_EQ(out.pieces, (std::vector<Piece>{{"tail"}}));
  EXPECT_EQ(splitter.pending_size(), 0u);
}

// With a limit of 8 bytes: a line longer than that comes in pieces of at most
// 8 bytes, marked where they continue a line or leave it unfinished.
struct LimitCase {
  const char* name;
  std::string input;
  std::vector<Piece> pieces;
};

class LineSplitterLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(LineSplitterLimitTest, CutsLongLinesAtTheLimit) {
  const LimitCase& test = GetParam();
  const std::vector<Piece> whole = split({test.input}, true, 8);
  EXPECT_EQ(whole, test.pieces);
  // However the bytes arrive, the pieces are the same (where a carriage
  // return ends a piece depends on what is at hand, so not with one).
  if (test.input.find('\r') != std::string::npos) return;
  // The sizes are all below the limit of 8, so pieces must be put together from several reads, and
  // characters of several bytes arrive split. Eight bytes without a line end have to wait: whether
  // "12345678" is marked as going on is known only from the next byte or the end of the stream.
  for (std::size_t read_size : {1u, 2u, 3u, 5u, 7u}) {
    std::vector<std::string> reads;
    // substr stops at the end of the input, so the last read may be shorter.
    for (std::size_t at = 0; at < test.input.size(); at += read_size) reads.push_back(test.input.substr(at, read_size));
    EXPECT_EQ(split(reads, true, 8), whole) << "reads of " << read_size << " bytes";
  }
}

const std::string e_acute = "\xC3\xA9";         // two bytes
const std::string arrow = "\xE2\x86\x92";       // three bytes
const std::string emoji = "\xF0\x9F\x98\x80";   // four bytes

// A cut never splits a character: "123456" and a three-byte arrow make nine bytes, so the first
// piece ends after six and the arrow opens the next. Stray continuation bytes belong to no
// character, so there the cut falls at the full eight bytes. The line feed counts towards the
// limit, so "12345678\n" leaves it alone in a second piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitterLimitTest,
    testing::Values(
        LimitCase{"line_of_exactly_the_limit", "1234567\n", {{"1234567\n"}}},
        LimitCase{"unfinished_line_of_the_limit_at_the_end", "12345678", {{"12345678"}}},
        LimitCase{"line_feed_just_past_the_limit", "12345678\n", {{"12345678", false, true}, {"\n", true, false}}},
        LimitCase{"long_line_in_pieces_then_short_lines",
                  "1234567890abcdefXYZ\nok\n",
                  {{"12345678", false, true}, {"90abcdef", true, true}, {"XYZ\n", true, false}, {"ok\n"}}},
        LimitCase{"long_run_without_line_end", "1234567890", {{"12345678", false, true}, {"90", true, false}}},
        LimitCase{"carriage_return_past_the_limit_with_line_feed_at_hand", "a\rcdefghij\n",
                  {{"a\rcdefgh", false, true}, {"ij\n", true, false}}},
        LimitCase{"two_byte_character_across_the_limit", "1234567" + e_acute + "z",
                  {{"1234567", false, true}, {e_acute + "z", true, false}}},
        LimitCase{"three_byte_character_across_the_limit", "123456" + arrow + "z",
                  {{"123456", false, true}, {arrow + "z", true, false}}},
        LimitCase{"four_byte_character_across_the_limit", "12345" + emoji + "z",
                  {{"12345", false, true}, {emoji + "z", true, false}}},
        LimitCase{"character_ending_at_the_limit", "123456" + e_acute + "z",
                  {{"123456" + e_acute, false, true}, {"z", true, false}}},
        LimitCase{"stray_continuation_bytes_are_cut_at_the_limit", "1234567\x80\x80\x80\x80z",
                  {{"1234567\x80", false, true}, {"\x80\x80\x80z", true, false}}}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(LineSplitter, AnyOutputComesThroughWholeInValidPiecesWithinTheLimit) {
  // Mixed text of many characters and line ends, split with a small limit:
  // the pieces join up to the input, none is longer than the limit, each
  // is valid UTF-8, and no piece but the first of a line is marked as
  // continuing and none but the last of a line as going on.
  std::string input;
  const std::vector<std::string> parts = {"ab", e_acute, arrow, emoji, "\n", "\r", "\r\n", "xyz", "0123456789"};
  for (std::size_t i = 0; i < 3000; ++i) input += parts[(i * 7 + i / 5) % parts.size()];
  // Makes sure that an invalid piece further down can only come from a cut, not from the input.
  ASSERT_TRUE(is_valid_utf8(input));
  // 4 is the smallest limit that can hold each UTF-8 character whole, as the longest takes four
  // bytes.
  for (std::size_t limit : {4u, 9u, 16u, 61u}) {
    std::string joined;
    bool inside_line = false;
    for (const Piece& piece : split({input}, true, limit)) {
      EXPECT_LE(piece.bytes.size(), limit);
      EXPECT_TRUE(is_valid_utf8(piece.bytes)) << piece;
      // The marks must form a chain: a piece continues a line exactly when the piece before it
      // said that the line goes on.
      EXPECT_EQ(piece.continues_line, inside_line) << piece;
      inside_line = piece.line_goes_on;
      joined += piece.bytes;
    }
    // finish() ends the last line, so nothing may be announced after the last piece.
    EXPECT_FALSE(inside_line);
    EXPECT_EQ(joined, input) << "limit " << limit;
  }
}

}  // namespace
}  // namespace sorv
