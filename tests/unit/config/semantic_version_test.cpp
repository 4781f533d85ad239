#include "config/semantic_version.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace sorv {

void PrintTo(const SemanticVersion& version, std::ostream* out) { *out << version.text(); }

namespace {

SemanticVersion version(std::string_view text) {
  auto parsed = parse_semantic_version(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error());
  return parsed.value_or(SemanticVersion{});
}

TEST(SemanticVersion, ParsesEveryPart) {
  auto parsed = parse_semantic_version("1.22.333-alpha.1.x-y+build.007");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->major, 1u);
  EXPECT_EQ(parsed->minor, 22u);
  EXPECT_EQ(parsed->patch, 333u);
  EXPECT_EQ(parsed->pre_release, (std::vector<std::string>{"alpha", "1", "x-y"}));
  EXPECT_EQ(parsed->build, (std::vector<std::string>{"build", "007"}));
}

TEST(SemanticVersion, ValidTextsComeBackUnchanged) {
  for (const char* text : {"0.0.0", "2.5.2", "18446744073709551615.0.0", "1.0.0-0", "1.0.0-0a", "1.0.0--",
                           "1.0.0-x-y-z.--", "1.0.0-99999999999999999999999", "1.0.0+001", "1.0.0+-",
                           "1.0.0-rc.1+exp.sha.5114f85", "1.0.0-A.Z+a.Z"}) {
    auto parsed = parse_semantic_version(text);
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    EXPECT_EQ(parsed->text(), text);
  }
}

TEST(SemanticVersion, RefusesTextsOutsideTheGrammar) {
  const std::vector<std::string> invalid = {
           "", "1", "1.2", "1.2.3.4", "1..3", "a.b.c", "1.2.x",
           // leading zeros in numbers
           "01.2.3", "1.02.3", "1.2.03", "00.0.0", "1.2.3-01", "1.2.3-a.00",
           // empty parts and identifiers
           "1.2.3-", "1.2.3+", "1.2.3-+b", "1.2.3-a..b", "1.2.3+a..b", "1.2.3-.a", "1.2.3-a.", "1.2.3+.a",
           // characters outside [0-9A-Za-z-]
           "1.2.3-a_b", "1.2.3+a+b", "1.2.3-\xce\xb1", "1.2.-3", "+1.2.3", "-1.2.3", "1.2.+3",
           // a leading "v" or surrounding space is the caller's to strip
           "v1.2.3", " 1.2.3", "1.2.3 ", "1.2.3\n", std::string("1.2.3\0", 6),
           // numbers past 64 bits
           "18446744073709551616.0.0", "0.18446744073709551616.0", "0.0.99999999999999999999",
  };
  for (const auto& text : invalid) {
    auto parsed = parse_semantic_version(text);
    if (parsed) {
      ADD_FAILURE() << '"' << text << "\" parsed as " << parsed->text();
    } else {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
}

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each version is lower than every one after it.
  const std::vector<std::vector<const char*>> chains = {
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
       "1.0.0-rc.1", "1.0.0"},
      {"1.0.0", "2.0.0", "2.1.0", "2.1.1"},
      {"2.5.2", "2.5.10", "2.10.0", "10.0.0"},
      {"1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999", "1.0.0-100000000000000000000", "1.0.0-a"},
      // Alphanumeric identifiers go by ASCII, digits inside them included.
      {"1.0.0-A", "1.0.0-a", "1.0.0-a10", "1.0.0-a2", "1.0.0-b"},
      {"1.0.0-rc.1", "1.0.0-rc.1.0", "1.0.0-rc.1.0.0"},
      // Build metadata breaks ties last: none first, then identifier by
      // identifier like a pre-release part; same values by their text.
      {"1.0.0-alpha+zzz", "1.0.0", "1.0.0+0", "1.0.0+01", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+10.a",
       "1.0.0+a", "1.0.0+b", "1.0.1"},
      {"1.0.0-rc.1", "1.0.0-rc.1+build", "1.0.0-rc.2"},
  };
  for (const auto& chain : chains) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      for (std::size_t j = i + 1; j < chain.size(); ++j) {
        auto lower = version(chain[i]);
        auto higher = version(chain[j]);
        EXPECT_LT(lower, higher) << chain[i] << " < " << chain[j];
        EXPECT_EQ(higher <=> lower, std::strong_ordering::greater) << chain[j] << " > " << chain[i];
        EXPECT_NE(lower, higher);
      }
    }
  }
}

TEST(SemanticVersion, EqualOnlyWhenEveryPartIs) {
  for (const char* text : {"2.5.2", "1.0.0-alpha.1", "1.0.0+build.1", "1.0.0-rc.1+001"}) {
    EXPECT_EQ(version(text), version(text)) << text;
    EXPECT_EQ(version(text) <=> version(text), std::strong_ordering::equal) << text;
  }
  EXPECT_NE(version("1.0.0+a"), version("1.0.0+b"));
  EXPECT_NE(version("1.0.0+01"), version("1.0.0+1"));
  EXPECT_NE(version("1.0.0"), version("1.0.0+a"));
  EXPECT_EQ(version("2.5.2"), (SemanticVersion{.major = 2, .minor = 5, .patch = 2}));
}

}  // namespace
}  // namespace sorv
