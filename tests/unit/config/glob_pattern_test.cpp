#include "config/glob_pattern.hpp"

#include <gtest/gtest.h>

namespace sorv {
namespace {

TEST(GlobPattern, MatchesTheWholeLabel) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"pv-*", "pv-3-0", true},
      {"pv-*", "pv-", true},
      {"pv-*", "xpv-1", false},
      {"*-0", "popup-0", true},
      {"*-0", "popup-10", false},
      {"*-0", "a-0-0", true},
      {"*-0", "popup-01", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "abcbc", true},
      {"a*b*c", "axxbyyb", false},
      {"*", "", true},
      {"**a", "a", true},
      {"?", "", false},
      {"?", "a", true},
      {"?", "ab", false},
      {"popup-?", "popup-7", true},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[!abc]x", "bx", false},
      {"[^abc]x", "dx", true},
      {"[a-c]", "b", true},
      {"[a-c]", "d", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"[\\]]", "]", true},
  };
  for (const Case& c : cases) {
    auto pattern = GlobPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " against \"" << c.label << "\"";
    EXPECT_EQ(pattern->text(), c.pattern);
  }
}

TEST(GlobPattern, RefusesPatternsThatDoNotParse) {
  for (const char* text : {"[main", "main\\", "[z-a]", "[]", "[!]"}) {
    EXPECT_FALSE(GlobPattern::parse(text)) << text;
  }
}

}  // namespace
}  // namespace sorv
