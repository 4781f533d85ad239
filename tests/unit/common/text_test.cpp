/*
 * Runs is_valid_utf8 and utf8_lossy over one table of byte strings, each marked valid or not. The
 * table pairs the limits of UTF-8 with their nearest offenders, and the test body moves each entry
 * through many positions in a longer text.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorv {
namespace {

struct Utf8Case {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string bytes;
  bool valid;
};

class Utf8ValidityTest : public testing::TestWithParam<Utf8Case> {};

// Validity and the lossy decoder agree: valid text decodes to itself, and
// anything else is changed. Each case also stands after a long ASCII run, so
// that the word-at-a-time scan reaches it at every offset within a word.
TEST_P(Utf8ValidityTest, AgreesWithTheLossyDecoder) {
  const Utf8Case& test = GetParam();
  // A lead of 10 gives ten a's, the case's bytes and one z, as 10 % 9 is 1. The tail varies from 0
  // to 8, so a cut sequence is met both at the very end and before more ASCII.
  for (std::size_t lead = 0; lead < 70; ++lead) {
    const std::string text = std::string(lead, 'a') + test.bytes + std::string(lead % 9, 'z');
    EXPECT_EQ(is_valid_utf8(text), test.valid) << "after " << lead << " ASCII bytes";
    EXPECT_EQ(utf8_lossy(text) == text, test.valid) << "after " << lead << " ASCII bytes";
  }
}

// The zero byte is built with a length, because a plain literal would end before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ValidityTest,
    testing::Values(Utf8Case{"ascii", "plain", true}, Utf8Case{"nul", std::string(1, '\0'), true},
                    Utf8Case{"two_bytes", "\xC3\xA9", true}, Utf8Case{"three_bytes", "\xE2\x86\x92", true},
                    Utf8Case{"four_bytes", "\xF0\x9F\x98\x80", true},
                    Utf8Case{"last_code_point", "\xF4\x8F\xBF\xBF", true},
                    Utf8Case{"last_before_surrogates", "\xED\x9F\xBF", true},
                    Utf8Case{"stray_continuation", "\x80", false}, Utf8Case{"overlong_two", "\xC0\x80", false},
                    Utf8Case{"overlong_c1", "\xC1\xBF", false}, Utf8Case{"overlong_three", "\xE0\x80\x80", false},
                    Utf8Case{"overlong_four", "\xF0\x8F\xBF\xBF", false},
                    Utf8Case{"surrogate", "\xED\xA0\x80", false},
                    Utf8Case{"past_the_last_code_point", "\xF4\x90\x80\x80", false},
                    Utf8Case{"lead_f5", "\xF5\x80\x80\x80", false}, Utf8Case{"byte_ff", "\xFF", false},
                    Utf8Case{"cut_two", "\xC3", false}, Utf8Case{"cut_three", "\xE2\x86", false},
                    Utf8Case{"cut_four", "\xF0\x9F\x98", false},
                    Utf8Case{"ascii_in_a_sequence", "\xE2\x86z", false},
                    Utf8Case{"lead_in_a_sequence", "\xF0\x9F\xC3\xA9", false}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorv
