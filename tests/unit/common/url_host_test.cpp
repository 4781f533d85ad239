// Domain to ASCII where this code works around libidn2: labels with hyphens
// in places libidn2 refuses, and the strict form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/url.hpp"

namespace sorv {
namespace {

struct Conversion {
  std::string_view input;
  std::optional<std::string_view> output;  // none: refused
};

std::optional<std::string> converted(std::string_view input, bool strict) {
  auto ascii = domain_to_ascii(input, strict);
  return ascii ? std::optional(*ascii) : std::nullopt;
}

class HyphenatedLabels : public testing::TestWithParam<Conversion> {};

TEST_P(HyphenatedLabels, KeepTheirHyphens) { EXPECT_EQ(converted(GetParam().input, false), GetParam().output); }

INSTANTIATE_TEST_SUITE_P(
    Table, HyphenatedLabels,
    testing::Values(Conversion{"-\u00fc.de", "xn----eha.de"}, Conversion{"\u00fc-", "xn----dha"},
                    Conversion{"ab--\u00fc", "xn--ab---3ra"}, Conversion{"x-\u00fc-y", "xn--x--y-1ra"},
                    // Every digit taken: a letter stands in for the hyphen.
                    Conversion{"-\u00fc0123456789", "xn---0123456789-thb"},
                    // Mixed ASCII labels are only lower-cased; Punycode labels are checked.
                    Conversion{"-X.\u00df", "-x.xn--zca"}, Conversion{"xn--a.\u00df", std::nullopt},
                    Conversion{"XN----EHA.\u00df", "xn----eha.xn--zca"}, Conversion{"xn--.\u00df", std::nullopt},
                    // A hyphen does not lift the other checks.
                    Conversion{"-\u200d\u00fc", std::nullopt}));

const std::string sixty_four_letter_label = std::string(64, 'a') + ".com";

class StrictDomains : public testing::TestWithParam<Conversion> {};

TEST_P(StrictDomains, FollowDnsRules) {
  const Conversion& conversion = GetParam();
  EXPECT_EQ(converted(conversion.input, true), conversion.output);
  EXPECT_TRUE(converted(conversion.input, false)) << "the lenient form accepts what the strict one checks";
}

INSTANTIATE_TEST_SUITE_P(Table, StrictDomains,
                         testing::Values(Conversion{"Example.COM.", "example.com."},
                                         Conversion{"b\u00fccher.de", "xn--bcher-kva.de"},
                                         Conversion{"a_b.com", std::nullopt}, Conversion{"a..b", std::nullopt},
                                         Conversion{sixty_four_letter_label, std::nullopt}));

}  // namespace
}  // namespace sorv
