#include "lib/navigation_filter.hpp"

#include <gtest/gtest.h>

#include "support/fake_platform.hpp"

namespace sorv {
namespace {

struct FilterCase {
  const char* office;   // the announced office address, or nullptr before it
  const char* address;  // where window "main" is about to go
  bool allowed;
  bool handed_to_opener;
};

class NavigationFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NavigationFilter, DecidesAndHandsOn) {
  const FilterCase& c = GetParam();
  testing::FakePlatform platform;
  Locked<std::optional<Url>> office;
  if (c.office != nullptr) *office.lock() = *parse_url(c.office);
  auto address = parse_url(c.address);
  ASSERT_TRUE(address) << c.address;

  EXPECT_EQ(filter_navigation(*address, office, platform), c.allowed) << c.address;

  auto opened = platform.opened_externally();
  if (c.handed_to_opener) {
    ASSERT_EQ(opened.size(), 1u) << c.address;
    EXPECT_EQ(opened[0], address->text());
  } else {
    EXPECT_TRUE(opened.empty()) << c.address;
  }
}

constexpr const char* office = "http://127.0.0.1:4321/";

INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationFilter,
    ::testing::Values(
        // The program's own pages pass before and after the office is known.
        FilterCase{nullptr, "sorv://localhost/index.html", true, false},
        FilterCase{office, "sorv://localhost/poster.jpg", true, false},
        FilterCase{nullptr, "http://sorv.localhost/index.html", true, false},
        FilterCase{nullptr, "https://sorv.localhost:8443/x", true, false},
        // Before the office is announced every web address leaves the window.
        FilterCase{nullptr, "http://127.0.0.1:4321/", false, true},
        FilterCase{nullptr, "https://example.test/", false, true},
        // The office's scheme, host and port, whatever the rest.
        FilterCase{office, "http://127.0.0.1:4321/", true, false},
        FilterCase{office, "http://127.0.0.1:4321/other/path?q=1#frag", true, false},
        FilterCase{office, "http://user:pw@127.0.0.1:4321/x", true, false},
        FilterCase{office, "http://127.0.0.1:4322/", false, true},
        FilterCase{office, "http://localhost:4321/", false, true},
        FilterCase{office, "https://127.0.0.1:4321/", false, true},
        FilterCase{office, "http://example.test/outside", false, true},
        // Mail and settings addresses go to the desktop.
        FilterCase{office, "mailto:someone@example.test", false, true},
        FilterCase{office, "ms-settings:display", false, true},
        // Everything else is refused silently.
        FilterCase{office, "file:///etc/passwd", false, false},
        FilterCase{office, "about:blank", false, false},
        FilterCase{office, "blob:http://127.0.0.1:4321/2f0e6c1a", false, false},
        FilterCase{office, "data:text/html,hi", false, false},
        FilterCase{office, "javascript:alert(1)", false, false},
        FilterCase{office, "ftp://example.test/", false, false},
        // A default port is dropped by the parser, so both spellings match.
        FilterCase{"http://127.0.0.1:80/", "http://127.0.0.1/page", true, false},
        FilterCase{"http://127.0.0.1/", "http://127.0.0.1:80/page", true, false},
        FilterCase{"HTTP://127.0.0.1:4321/", "http://127.0.0.1:4321/x", true, false}));

}  // namespace
}  // namespace sorv
