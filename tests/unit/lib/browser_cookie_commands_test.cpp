#include <gtest/gtest.h>

#include "browser/cookie_commands.hpp"
#include "browser/project_key.hpp"
#include "browser/tab_commands.hpp"
#include "support/fake_platform.hpp"

namespace sorv {
namespace {

Cookie cookie(std::string name, std::optional<std::string> domain) {
  return Cookie{.name = std::move(name), .value = "v", .domain = std::move(domain)};
}

Json only_object(const Cookie& c) { return cookies_to_json({c}).at(0); }

TEST(CookiesToJson, WritesEveryKeyInSortedOrder) {
  Cookie full{.name = "sid",
              .value = "a=b; \"c\"",
              .domain = ".example.com",
              .path = "/app",
              .secure = true,
              .http_only = true,
              .same_site = SameSite::lax,
              .expires = CookieDate{.year = 2024, .month = 2, .day = 29, .hour = 12, .utc_offset_seconds = -5 * 3600}};
  Cookie bare{.name = "n", .value = ""};
  EXPECT_EQ(json_text(cookies_to_json({full, bare})),
            R"([{"domain":"example.com","expires":1709226000,"httpOnly":true,"name":"sid","path":"/app",)"
            R"("sameSite":"Lax","secure":true,"value":"a=b; \"c\""},)"
            R"({"domain":null,"expires":null,"httpOnly":false,"name":"n","path":null,"sameSite":null,)"
            R"("secure":false,"value":""}])");
  EXPECT_EQ(json_text(cookies_to_json({})), "[]");
}

TEST(CookiesToJson, DropsOneLeadingDotOfTheDomain) {
  EXPECT_EQ(only_object(cookie("c", "example.com"))["domain"], "example.com");
  EXPECT_EQ(only_object(cookie("c", ".example.com"))["domain"], "example.com");
  EXPECT_EQ(only_object(cookie("c", "..example.com"))["domain"], ".example.com");
  EXPECT_EQ(only_object(cookie("c", "."))["domain"], "");
}

TEST(CookiesToJson, NamesTheSameSiteModes) {
  Cookie c = cookie("c", std::nullopt);
  c.same_site = SameSite::strict;
  EXPECT_EQ(only_object(c)["sameSite"], "Strict");
  c.same_site = SameSite::none;
  EXPECT_EQ(only_object(c)["sameSite"], "None");
}

struct ExpiryCase {
  std::optional<CookieExpiry> expires;
  Json seconds;
};

class CookieExpires : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(CookieExpires, CountsSecondsSince1970InUtc) {
  Cookie c = cookie("c", std::nullopt);
  c.expires = GetParam().expires;
  EXPECT_EQ(only_object(c)["expires"], GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CookieExpires,
    ::testing::Values(ExpiryCase{std::nullopt, nullptr}, ExpiryCase{SessionCookie{}, nullptr},
                      ExpiryCase{CookieDate{}, 0},
                      ExpiryCase{
                          CookieDate{.year = 1969, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 59}, -1},
                      ExpiryCase{CookieDate{.hour = 2, .utc_offset_seconds = 7200}, 0},
                      ExpiryCase{CookieDate{.year = 1900}, -2208988800LL},
                      ExpiryCase{CookieDate{.year = 2038, .month = 1, .day = 19, .hour = 3, .minute = 14, .second = 8},
                                 2147483648LL}));

struct MatchCase {
  const char* domain;
  const char* host;
  bool matches;
};

class CookieDomainMatches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(CookieDomainMatches, MatchesOnWholeLabels) {
  EXPECT_EQ(cookie_domain_matches(GetParam().domain, GetParam().host), GetParam().matches)
      << GetParam().domain << " / " << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(Cases, CookieDomainMatches,
                         ::testing::Values(MatchCase{"a.example.com", "a.example.com", true},
                                           MatchCase{"..A.Example.COM", "a.example.com", true},
                                           MatchCase{"x.a.example.com", "a.example.com", true},  // subdomain
                                           MatchCase{"example.com", "a.example.com", true},      // parent
                                           MatchCase{"b.example.com", "a.example.com", false},   // sibling
                                           MatchCase{"xa.example.com", "a.example.com", false},  // bare ending
                                           MatchCase{"example.com", "badexample.com", false},
                                           MatchCase{"example.com", "EXAMPLE.COM", false},  // the host as it comes
                                           MatchCase{"", "a.example.com", false}, MatchCase{"...", "", false},
                                           MatchCase{"example.com.", "", true}, MatchCase{"example.com", "", false}));

class CookieCommands : public ::testing::Test {
 protected:
  CookieCommands() { fake.platform.add_window("main"); }
  // Opens tab 1 of project "p" and gives its profile these cookies.
  void open_tab_with(std::vector<Cookie> cookies) {
    ASSERT_TRUE(browser_show(fake.app, "p", std::nullopt, std::nullopt, std::nullopt, Rect{}));
    fake.platform.set_cookies(label, std::move(cookies));
  }

  testing::FakeApp fake;
  const std::string label = tab_label(project_key("p"), 1);
};

TEST_F(CookieCommands, CookiesNeedAnOpenTabFirst) {
  for (const char* address : {"", "example.com"}) {
    auto cookies = browser_cookies(fake.app, "p", address);
    ASSERT_FALSE(cookies);
    EXPECT_EQ(cookies.error(), "The browser is not open.");
  }
  EXPECT_TRUE(fake.platform.cookie_reads().empty());
}

TEST_F(CookieCommands, CookiesNeedAWebAddress) {
  open_tab_with({});
  for (const char* address : {"", "a b", "ftp://example.com/"}) {
    auto cookies = browser_cookies(fake.app, "p", address);
    ASSERT_FALSE(cookies) << address;
    EXPECT_EQ(cookies.error(), "That is not a web address.");
  }
  EXPECT_TRUE(fake.platform.cookie_reads().empty());
}

TEST_F(CookieCommands, CookiesAreReadForTheNormalisedAddressInTheirOrder) {
  open_tab_with({cookie("z", ".example.com"), cookie("a", std::nullopt)});
  auto cookies = browser_cookies(fake.app, "p", "example.com");
  ASSERT_TRUE(cookies) << cookies.error();
  ASSERT_EQ(cookies->size(), 2u);
  EXPECT_EQ((*cookies)[0]["name"], "z");
  EXPECT_EQ((*cookies)[1]["name"], "a");
  EXPECT_EQ(fake.platform.cookie_reads(), std::vector<std::optional<std::string>>{"https://example.com/"});

  fake.platform.fail_cookie_reads("the profile is locked");
  auto failed = browser_cookies(fake.app, "p", "example.com");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the profile is locked");
}

class Forget : public CookieCommands, public ::testing::WithParamInterface<const char*> {};

TEST_P(Forget, DeletesTheHostsSubdomainsAndParents) {
  open_tab_with({cookie("host", "a.example.com"), cookie("dotted", ".a.example.com"), cookie("sub", "x.a.example.com"),
                 cookie("parent", "example.com"), cookie("sibling", "b.example.com"),
                 cookie("ending", "xa.example.com"), cookie("none", std::nullopt)});
  auto count = browser_forget(fake.app, "p", GetParam());
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(*count, 4u);
  EXPECT_EQ(fake.platform.deleted_cookies(), (std::vector<std::string>{"host", "dotted", "sub", "parent"}));
  EXPECT_EQ(fake.platform.cookie_reads(), std::vector<std::optional<std::string>>{std::nullopt}) << "all cookies";
}

INSTANTIATE_TEST_SUITE_P(Hosts, Forget,
                         ::testing::Values("a.example.com", " .A.Example.COM\n", "..a.example.com",
                                           "\xe2\x80\x83"
                                           "a.example.com"));

TEST_F(CookieCommands, ForgetCountsOnlyTheDeletionsHandedOver) {
  open_tab_with({cookie("one", "example.com"), cookie("two", "example.com"), cookie("three", "example.com")});
  fake.platform.refuse_cookie_deletion("two");
  auto count = browser_forget(fake.app, "p", "example.com");
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(*count, 2u);
  EXPECT_EQ(fake.platform.deleted_cookies(), (std::vector<std::string>{"one", "three"}));
}

TEST_F(CookieCommands, ForgetWithoutAnOpenTabIsZero) {
  auto count = browser_forget(fake.app, "p", "example.com");
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 0u);
  EXPECT_TRUE(fake.platform.cookie_reads().empty());
}

TEST_F(CookieCommands, ForgetOfAnEmptyHostTakesOnlyDomainsEndingInADot) {
  open_tab_with({cookie("plain", "example.com"), cookie("dot", "example.com.")});
  EXPECT_EQ(browser_forget(fake.app, "p", " ... "), 1u);
  EXPECT_EQ(fake.platform.deleted_cookies(), std::vector<std::string>{"dot"});
}

TEST_F(CookieCommands, ForgetReportsAFailedRead) {
  open_tab_with({cookie("one", "example.com")});
  fake.platform.fail_cookie_reads("the profile is locked");
  auto count = browser_forget(fake.app, "p", "example.com");
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error(), "the profile is locked");
  EXPECT_TRUE(fake.platform.deleted_cookies().empty());
}

TEST_F(CookieCommands, SnapshotAlwaysFails) {
  for (int round = 0; round < 2; ++round) {
    auto snapshot = browser_snapshot(fake.app, "p");
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error(), "Pictures of the page are not available on this system.");
    open_tab_with({});
  }
}

}  // namespace
}  // namespace sorv
