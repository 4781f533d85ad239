/*
 * Checks decode_argument_body, which turns the JSON text of a command's arguments into an object
 * or an error text. The DecodeCase rows feed one parameterized test that looks only at the decoded
 * "project" string, while two plain tests cover keys, nested strings and refused bodies. Half of a
 * surrogate pair standing alone is expected to come out as U+FFFD, not to fail the call.
 */
#include "platform/argument_body.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace sorv {
namespace {

struct DecodeCase {
  const char* name;
  std::string body;
  std::string project;  // what the call's "project" argument holds after decoding
};

void PrintTo(const DecodeCase& test, std::ostream* out) { *out << test.name; }

class ArgumentBodyTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(ArgumentBodyTest, DecodesTheProjectText) {
  auto arguments = decode_argument_body(GetParam().body, "browser_show");
  ASSERT_TRUE(arguments.has_value()) << arguments.error();
  EXPECT_EQ(arguments->at("project"), GetParam().project);
}

const std::string replacement = "\xEF\xBF\xBD";
const std::string grinning = "\xF0\x9F\x98\x80";

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentBodyTest,
    testing::Values(
        DecodeCase{"plain", R"({"project":"alpha","x":1})", "alpha"},
        DecodeCase{"lone_high_surrogate", R"({"project":"a\ud800b"})", "a" + replacement + "b"},
        DecodeCase{"lone_high_upper_case", R"({"project":"\uDBFF"})", replacement},
        DecodeCase{"lone_low_surrogate", R"({"project":"\udc00"})", replacement},
        DecodeCase{"high_at_the_end", R"({"project":"a\ud800"})", "a" + replacement},
        DecodeCase{"pair_kept", R"({"project":"\ud83d\ude00"})", grinning},
        DecodeCase{"high_before_a_pair", R"({"project":"\ud800\ud83d\ude00"})", replacement + grinning},
        DecodeCase{"low_before_high", R"({"project":"\udc00\ud800"})", replacement + replacement},
        DecodeCase{"high_before_other_escape", R"({"project":"\ud800\u0041\n"})", replacement + "A\n"},
        DecodeCase{"escaped_backslash_is_no_escape", R"({"project":"\\ud800"})", "\\ud800"},
        DecodeCase{"quote_escape_keeps_the_string_open", R"({"project":"\"\ud800\""})",
                   "\"" + replacement + "\""},
        DecodeCase{"limit_reached_exactly",
                   R"({"project":"a")" + std::string(argument_body_limit - 16, ' ') + "}", "a"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(ArgumentBody, RepairsKeysAndNestedStrings) {
  auto arguments = decode_argument_body(R"({"\udfff":["\ud800"]})", "browser_show");
  ASSERT_TRUE(arguments.has_value()) << arguments.error();
  EXPECT_EQ(arguments->at(replacement), nlohmann::json::array({replacement}));
}

TEST(ArgumentBody, RefusesWhatIsNoObjectOrTooLarge) {
  const std::string not_object = "the arguments of command browser_go are not a JSON object";
  // The bodies fail in different ways: no text, valid JSON of another type, an object or string
  // left open, and text after a complete object. The last holds a lone surrogate, so repairing it
  // must not make a bare string acceptable.
  for (const std::string body : {"", "[]", "null", "{\"to\":", "{\"to\":\"\\ud800}", "{\"a\":1} x", "\"\\ud800\""}) {
    EXPECT_EQ(decode_argument_body(body, "browser_go"), std::unexpected(not_object)) << body;
  }
  // Nine bytes surround the run of letters, so the body is past the limit although it is a valid
  // object.
  const std::string large = "{\"to\":\"" + std::string(argument_body_limit, 'a') + "\"}";
  EXPECT_EQ(decode_argument_body(large, "browser_go"),
            std::unexpected("the arguments of command browser_go are larger than 256 KiB"));
}

}  // namespace
}  // namespace sorv
