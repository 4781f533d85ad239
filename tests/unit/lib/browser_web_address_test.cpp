/*
 * Checks two functions on web addresses from tables of cases: normalize_web_address, which turns
 * typed text into an http or https address or into nothing, and is_web_scheme, which judges a URL
 * already parsed. Each row goes through one shared test body, so a new case is a new row. The two
 * differ in what they admit: about:blank gives no address in the first table and counts as a web
 * scheme in the second.
 */
#include <gtest/gtest.h>

#include "browser/web_address.hpp"

namespace sorv {
namespace {

struct AddressCase {
  const char* text;
  const char* address;  // nullptr: none
};

class NormalizeWebAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(NormalizeWebAddress, GivesTheParsedHttpAddressOrNone) {
  auto address = normalize_web_address(GetParam().text);
  if (GetParam().address == nullptr) {
    // The streamed message is evaluated only when the expectation fails, so address is
    // dereferenced only when it holds a value.
    EXPECT_EQ(address, std::nullopt) << address->text();
  } else {
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->text(), GetParam().address);
  }
}

// Some literals are split after a \x escape because such an escape takes in every hex digit that
// follows: unsplit, the "b" of "b.example" would become part of \xa0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeWebAddress,
    ::testing::Values(
        // Loopback names get plain http, with or without a port and a path.
        AddressCase{"localhost", "http://localhost/"}, AddressCase{"localhost:3000", "http://localhost:3000/"},
        AddressCase{"localhost:3000/app?x=1", "http://localhost:3000/app?x=1"},
        AddressCase{"127.0.0.1:8080/a/b", "http://127.0.0.1:8080/a/b"}, AddressCase{"127.0.0.1", "http://127.0.0.1/"},
        AddressCase{"[::1]:5173", "http://[::1]:5173/"}, AddressCase{"[::1]", "http://[::1]/"},
        // White space around the text is trimmed, Unicode's included.
        AddressCase{"  localhost:3000\n", "http://localhost:3000/"},
        AddressCase{"\t127.0.0.1:8080/a/b\r\n", "http://127.0.0.1:8080/a/b"},
        AddressCase{"\xc2\xa0"
                    "example.com\xe3\x80\x80",
                    "https://example.com/"},
        // Other text gets https, and a bare host the path "/".
        AddressCase{"example.com", "https://example.com/"}, AddressCase{"Example.COM/Path", "https://example.com/Path"},
        AddressCase{"LOCALHOST:3000", "https://localhost:3000/"},             // the prefix test is case-sensitive
        AddressCase{"localhostess.example", "http://localhostess.example/"},  // only the beginning is compared
        // Text with "://" keeps its scheme, lower-cased by the parser.
        AddressCase{"HTTPS://Example.com", "https://example.com/"}, AddressCase{"http://x.test:80/", "http://x.test/"},
        // None.
        AddressCase{"", nullptr}, AddressCase{"   ", nullptr}, AddressCase{"\n\t", nullptr},
        AddressCase{"two words", nullptr},
        AddressCase{"a\xc2\xa0"
                    "b.example",
                    nullptr},
        AddressCase{"example.com/a\xe2\x80\xa8"
                    "b",
                    nullptr},
        AddressCase{"ftp://example.com/", nullptr}, AddressCase{"file:///etc/passwd", nullptr},
        AddressCase{"about:blank", nullptr}, AddressCase{"example.com/search?q=https://other.example", nullptr},
        AddressCase{"javascript:alert(1)", nullptr}));

struct SchemeCase {
  const char* url;
  bool web;
};

class IsWebScheme : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(IsWebScheme, AdmitsOnlyTheFiveWebSchemes) {
  auto url = parse_url(GetParam().url);
  // The URL has to parse before its scheme can be judged, so rows that expect false need a
  // well-formed URL as well.
  ASSERT_TRUE(url.has_value()) << GetParam().url;
  EXPECT_EQ(is_web_scheme(*url), GetParam().web) << GetParam().url;
}

// "httpx" begins with "http" and is refused, so the whole scheme has to match, not its beginning.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsWebScheme,
    ::testing::Values(SchemeCase{"http://a.example/", true}, SchemeCase{"HTTPS://a.example/", true},
                      SchemeCase{"about:blank", true}, SchemeCase{"data:text/plain,hi", true},
                      SchemeCase{"blob:https://a.example/0b6c", true}, SchemeCase{"file:///tmp/x", false},
                      SchemeCase{"mailto:a@b.example", false}, SchemeCase{"ftp://a.example/", false},
                      SchemeCase{"sorv://localhost/", false}, SchemeCase{"httpx://a.example/", false}));

}  // namespace
}  // namespace sorv
