/*
 * Checks the URL parser against JSON conformance data and against small tables of the results the
 * program depends on. The data files become lists of cases when the tests are registered, and each
 * case runs as a test of its own. A comparison function turns a case into a text of differences,
 * where an empty text means agreement. For inputs on the list of known failures the expectation is
 * turned round, so a case that starts to pass is reported too. The later tests cover components,
 * resolving against a base, error texts, origins and invalid UTF-8.
 */
#include "common/url.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorv {
namespace {

// ---- Conformance data ----

nlohmann::json load_testdata(const char* name) {
  // A file that cannot be opened gives an empty array, not an exception, because this runs while
  // the tests are being registered. No cases would then mean no tests and no failure, which is why
  // each data file also has an IsThere test. Malformed JSON still throws.
  std::ifstream file(std::string(SORV_TESTDATA_DIR) + "/wpt/" + name);
  if (!file) return nlohmann::json::array();
  return nlohmann::json::parse(file);
}

// Entries are matched by input alone. One entry therefore covers every case with that input,
// whatever its base, in both data files.
struct KnownFailure {
  std::string_view input;
  std::string_view reason;
};

// Conformance cases that do not pass, by input. Each is refused by libidn2
// 2.3.3, which the host parser relies on for IDNA: besides UTS #46 it applies
// the IDNA2008 tables, which disallow symbols, and its UTS #46 table is older
// than the one the data follows.
const std::vector<KnownFailure> known_failures = {
    {"https://%e2%98%83", "U+2603 is a symbol: valid in UTS #46, disallowed by libidn2's IDNA2008 check"},
    {"ftp://%e2%98%83", "U+2603 is a symbol: valid in UTS #46, disallowed by libidn2's IDNA2008 check"},
    {"\u2665.net", "U+2665 is a symbol: valid in UTS #46, disallowed by libidn2's IDNA2008 check"},
    {"a\u2020--", "U+2020 is a symbol: valid in UTS #46, disallowed by libidn2's IDNA2008 check"},
    {"-\u2020", "U+2020 is a symbol: valid in UTS #46, disallowed by libidn2's IDNA2008 check"},
    {"x01234567890123456789012345678901234567890123456789012345678901\u2020",
     "U+2020 is disallowed by libidn2's IDNA2008 check, and libidn2 refuses labels over 63 bytes"},
    {"www.lookout\u2027net", "U+2027 is valid in current UTS #46; libidn2's tables disallow it"},
    {"look\u180eout.net", "U+180E is ignored in current UTS #46; libidn2's older table disallows it"},
    {"look\u206bout.net", "U+206B is ignored in current UTS #46; libidn2's older table disallows it"},
    {"\u04c0.com", "U+04C0 maps to U+04CF in current UTS #46; libidn2's older table disallows it"},
    {"\U0002f868.com", "U+2F868 maps to U+36FC in current UTS #46; libidn2's older table disallows it"},
    {"\u2183.com", "U+2183 maps to U+2184 in current UTS #46; libidn2's older table disallows it"},
};

std::optional<std::string_view> known_failure_reason(std::string_view input) {
  for (const auto& failure : known_failures) {
    // The match is on exact bytes, so an entry has to spell the input as the parsed JSON string
    // does, for example with the percent escapes left in place.
    if (failure.input == input) return failure.reason;
  }
  return std::nullopt;
}

// The URL's attributes under the names the data uses.
std::map<std::string, std::string> attributes_of(const Url& url) {
  // A URL without an explicit port and one whose default port was dropped both give an empty
  // string here.
  const std::string port = url.port() ? std::to_string(*url.port()) : "";
  // No host and an empty host look the same in this map. The UrlParts table is where the two are
  // told apart.
  const std::string hostname = url.host().value_or("");
  // An absent part and an empty one both give an empty string, so a query that is present but
  // empty yields "" and not "?", while "q" yields "?q".
  const auto prefixed = [](char mark, const std::optional<std::string>& part) {
    return part && !part->empty() ? mark + *part : std::string();
  };
  return {
      {"href", url.text()},
      {"origin", url.origin()},
      {"protocol", url.scheme() + ":"},
      {"username", url.username()},
      {"password", url.password()},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"hostname", hostname},
      {"port", port},
      {"pathname", url.path()},
      {"search", prefixed('?', url.query())},
      {"hash", prefixed('#', url.fragment())},
  };
}

// The index is the entry's position in the data file with the comment entries counted, so the
// number in a test's name leads straight to its entry.
struct ParseCase {
  std::size_t index;
  nlohmann::json data;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. It shows the input as quoted JSON, which keeps control characters visible.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.data["input"].dump(); }

// The cases of a data file; its other entries are comments.
std::vector<ParseCase> cases_in(const char* name) {
  std::vector<ParseCase> cases;
  const nlohmann::json all = load_testdata(name);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].is_object()) cases.push_back({i, all[i]});
  }
  return cases;
}

// GoogleTest wants parameter names that are unique within the suite and made of letters, digits
// and underscores. The inputs themselves meet neither condition, but the index does.
std::string case_name(const testing::TestParamInfo<ParseCase>& info) {
  return "case_" + std::to_string(info.param.index);
}

// Empty when the outcome is as the data says; otherwise what differs.
std::string mismatch(const nlohmann::json& data) {
  // The keys "input" and "base" must be present in each case, because operator[] on a const JSON
  // object does not add a missing key. "failure" may be left out and then counts as false.
  std::optional<Url> base;
  if (!data["base"].is_null()) {
    auto parsed = parse_url(data["base"].get<std::string>());
    // A base that does not parse satisfies a case that expects failure; in any other case it is
    // itself the difference.
    if (!parsed) return data.value("failure", false) ? "" : "base fails: " + parsed.error();
    base = std::move(*parsed);
  }
  const auto url = parse_url(data["input"].get<std::string>(), base ? &*base : nullptr);
  if (data.value("failure", false)) return url ? "parses as " + url->text() + " but should fail" : "";
  if (!url) return "fails (" + url.error() + ") but should parse";
  std::string differences;
  // The names come in the sorted order of the map, so the text of differences is the same from run
  // to run. Attributes that the data leaves out are not compared.
  for (const auto& [name, value] : attributes_of(*url)) {
    if (!data.contains(name)) continue;
    const auto expected = data[name].get<std::string>();
    if (value != expected) differences += name + " is \"" + value + "\", expected \"" + expected + "\"; ";
  }
  return differences;
}

class UrlTestData : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlTestData, ParsesAsTheDataSays) {
  const nlohmann::json& data = GetParam().data;
  const auto input = data["input"].get<std::string>();
  const std::string base = data["base"].is_null() ? "none" : data["base"].get<std::string>();
  const std::string differences = mismatch(data);
  // A known failure has to keep failing. Once its differences vanish the test fails and asks for
  // the entry to be removed, so the list cannot go stale.
  if (const auto reason = known_failure_reason(input)) {
    EXPECT_FALSE(differences.empty()) << "input \"" << input << "\" passes now (known to fail as " << *reason
                                      << "): take it off the known failures";
    return;
  }
  EXPECT_EQ(differences, "") << "input \"" << input << "\", base " << base;
}

INSTANTIATE_TEST_SUITE_P(Conformance, UrlTestData, testing::ValuesIn(cases_in("urltestdata.json")), case_name);

// Guards against a data file that is absent or cut short, which would otherwise just yield fewer
// tests. The figure is a lower bound, so the data can grow without a change here.
TEST(UrlTestData, IsThere) { EXPECT_GT(cases_in("urltestdata.json").size(), 800u) << "urltestdata.json not found"; }

// ---- IDNA conformance: the host alone and inside a URL ----

// The data's expectation holds for domain_to_ascii and for the host of
// "https://<input>/x".
std::string toascii_mismatch(const nlohmann::json& data) {
  const auto input = data["input"].get<std::string>();
  // A null output in the data means that the conversion must fail, so success is then the
  // mismatch.
  const std::optional<std::string> expected =
      data["output"].is_null() ? std::nullopt : std::optional(data["output"].get<std::string>());
  std::string differences;
  const auto ascii = domain_to_ascii(input);
  const bool ascii_as_expected = expected ? ascii && *ascii == *expected : !ascii;
  if (!ascii_as_expected) differences += "domain_to_ascii gives " + (ascii ? *ascii : "failure") + "; ";
  // The fixed path "/x" shows where the host ended. An input that held a slash, such as "a/b",
  // would give the host "a" and the path "/b/x", and the path comparison would notice it.
  const auto url = parse_url("https://" + input + "/x");
  const bool url_as_expected = expected ? url && url->host() == expected && url->path() == "/x" : !url;
  if (!url_as_expected) differences += "the URL gives " + (url ? url->text() : "failure") + "; ";
  return differences;
}

class ToAsciiData : public testing::TestWithParam<ParseCase> {};

TEST_P(ToAsciiData, ConvertsAsTheDataSays) {
  const nlohmann::json& data = GetParam().data;
  const auto input = data["input"].get<std::string>();
  const std::string differences = toascii_mismatch(data);
  if (const auto reason = known_failure_reason(input)) {
    EXPECT_FALSE(differences.empty()) << "input \"" << input << "\" passes now (known to fail as " << *reason
                                      << "): take it off the known failures";
    return;
  }
  EXPECT_EQ(differences, "") << "input \"" << input << "\"";
}

INSTANTIATE_TEST_SUITE_P(Conformance, ToAsciiData, testing::ValuesIn(cases_in("toascii.json")), case_name);

TEST(ToAsciiData, IsThere) { EXPECT_GT(cases_in("toascii.json").size(), 50u) << "toascii.json not found"; }

// ---- What the program relies on ----

struct Expected {
  std::string_view input;
  std::string_view scheme;
  std::optional<std::string_view> host;
  std::optional<std::uint16_t> port;
  std::string_view path;
  bool opaque;
  std::string_view text;
};

class UrlParts : public testing::TestWithParam<Expected> {};

TEST_P(UrlParts, ParseIntoTheirComponents) {
  const Expected& expected = GetParam();
  const auto url = parse_url(expected.input);
  // The assertion ends the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->scheme(), expected.scheme);
  EXPECT_EQ(url->host(), expected.host);
  EXPECT_EQ(url->port(), expected.port);
  EXPECT_EQ(url->path(), expected.path);
  EXPECT_EQ(url->has_opaque_path(), expected.opaque);
  EXPECT_EQ(url->text(), expected.text);
}

// The third row combines several rules. The surrounding blanks, tab and newline are dropped,
// [0:0::1] shortens to [::1], 0443 reads as 443 and disappears as the default port of https, and
// "/./x/../y" reduces to "/y".
INSTANTIATE_TEST_SUITE_P(
    Table, UrlParts,
    testing::Values(
        Expected{"HTTP://EXAMPLE.com:80/a?b#c", "http", "example.com", std::nullopt, "/a", false,
                 "http://example.com/a?b#c"},
        Expected{"http://127.0.0.1:8080", "http", "127.0.0.1", 8080, "/", false, "http://127.0.0.1:8080/"},
        Expected{" https://[0:0::1]:0443/./x/../y\t\n ", "https", "[::1]", std::nullopt, "/y", false,
                 "https://[::1]/y"},
        Expected{"about:blank", "about", std::nullopt, std::nullopt, "blank", true, "about:blank"},
        Expected{"mailto:x@y", "mailto", std::nullopt, std::nullopt, "x@y", true, "mailto:x@y"},
        Expected{"javascript:alert(1)", "javascript", std::nullopt, std::nullopt, "alert(1)", true,
                 "javascript:alert(1)"},
        Expected{"data:,x", "data", std::nullopt, std::nullopt, ",x", true, "data:,x"},
        Expected{"blob:http://127.0.0.1:1/uuid", "blob", std::nullopt, std::nullopt, "http://127.0.0.1:1/uuid", true,
                 "blob:http://127.0.0.1:1/uuid"},
        Expected{"file:///etc/passwd", "file", "", std::nullopt, "/etc/passwd", false, "file:///etc/passwd"},
        Expected{"ms-settings:display", "ms-settings", std::nullopt, std::nullopt, "display", true,
                 "ms-settings:display"}));

TEST(ParseUrl, ResolvesAgainstABase) {
  const auto base = parse_url("http://127.0.0.1:8080/office/index.html?x#y");
  ASSERT_TRUE(base);
  const auto resolve = [&base](std::string_view input) {
    auto url = parse_url(input, &*base);
    return url ? url->text() : "failure: " + url.error();
  };
  // From /office/index.html the last segment is dropped, ".." leaves /office/, and "a/./b" is
  // appended, which gives /a/b.
  EXPECT_EQ(resolve("../a/./b"), "http://127.0.0.1:8080/a/b");
  // A reference that is only a query keeps the path but replaces the query and drops the base's
  // fragment; one that is only a fragment keeps the query as well.
  EXPECT_EQ(resolve("?q"), "http://127.0.0.1:8080/office/index.html?q");
  EXPECT_EQ(resolve("#f"), "http://127.0.0.1:8080/office/index.html?x#f");
  EXPECT_EQ(resolve("//other/p"), "http://other/p");
  // The scheme differs from that of the http base, so the base is ignored and "x" is read as the
  // host, not as a relative path.
  EXPECT_EQ(resolve("https:x"), "https://x/");
  EXPECT_EQ(resolve("about:blank"), "about:blank");
}

struct Refused {
  std::string_view input;
  std::string_view error;
};

class RefusedUrls : public testing::TestWithParam<Refused> {};

TEST_P(RefusedUrls, FailWithAShortReason) {
  const auto url = parse_url(GetParam().input);
  ASSERT_FALSE(url) << url->text();
  EXPECT_EQ(url.error(), GetParam().error);
}

// In the first row "about" is taken as the host and "blank" as its port. 65536 is one more than a
// port can hold, and %00 is refused because the host is percent-decoded before its characters are
// checked.
INSTANTIATE_TEST_SUITE_P(Table, RefusedUrls,
                         testing::Values(Refused{"https://about:blank", "invalid port number"},
                                         Refused{"http://h:65536/", "invalid port number"},
                                         Refused{"/relative", "relative URL without a base"},
                                         Refused{"", "relative URL without a base"},
                                         Refused{"http://1.2.3.256", "invalid IPv4 address"},
                                         Refused{"http://[1::2::3]", "invalid IPv6 address"},
                                         Refused{"http://a<b/", "invalid domain character"},
                                         Refused{"http://\u00fc%00x/", "invalid domain character"},
                                         Refused{"http://user@/", "empty host"},
                                         Refused{"http://\u200d.example/", "invalid international domain name"}));

TEST(UrlOrigin, IsSchemeHostAndPortForNetworkSchemesOnly) {
  const auto origin_of = [](std::string_view input) {
    auto url = parse_url(input);
    return url ? url->origin() : "failure: " + url.error();
  };
  EXPECT_EQ(origin_of("http://user:pw@127.0.0.1:8080/p?q#f"), "http://127.0.0.1:8080");
  EXPECT_EQ(origin_of("https://EXAMPLE.com:443/"), "https://example.com");
  EXPECT_EQ(origin_of("wss://[::1]:1/"), "wss://[::1]:1");
  // A blob URL takes its origin from the URL in its path, provided that it parses and is of a
  // suitable scheme. A file URL or plain text inside gives "null".
  EXPECT_EQ(origin_of("blob:http://127.0.0.1:1/uuid"), "http://127.0.0.1:1");
  EXPECT_EQ(origin_of("blob:file:///tmp/x"), "null");
  EXPECT_EQ(origin_of("blob:not a url"), "null");
  EXPECT_EQ(origin_of("file:///etc/passwd"), "null");
  EXPECT_EQ(origin_of("about:blank"), "null");
  EXPECT_EQ(origin_of("sorv://app/index.html"), "null");
}

TEST(ParseUrl, ReplacesInvalidUtf8) {
  // 0xFF never occurs in UTF-8, and 0xC3 begins a two-byte sequence that the input cuts off. Each
  // becomes one U+FFFD, whose UTF-8 bytes EF BF BD are then percent-encoded, in the path and the
  // query alike.
  const auto url = parse_url("http://h/\xFF?\xC3");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->text(), "http://h/%EF%BF%BD?%EF%BF%BD");
}

}  // namespace
}  // namespace sorv
