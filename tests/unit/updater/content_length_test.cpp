/*
 * Checks two small text helpers used around HTTP answers: one turns a Content-Length header into a
 * total size, the other makes a readable line from a status code. Both are tables or lists of
 * inputs with exact results, without any network.
 */
#include "platform/updater/content_length.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/updater/http_status_text.hpp"

namespace sorv::updater {
namespace {

TEST(ContentLength, AnnouncesATotalOnlyForA64BitDecimal) {
  struct Case {
    std::optional<std::string> header;
    std::optional<std::uint64_t> total;
  };
  // The limit is 2^64 - 1 = 18446744073709551615; one more is refused, not wrapped to 0. A single
  // plus sign and leading zeros are accepted.
  const Case cases[] = {
      {"123", 123},
      {"+123", 123},
      {"0", 0},
      {"000042", 42},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"12 3", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"12,12", std::nullopt},
      {"\xd9\xa1\xd9\xa2", std::nullopt},  // Arabic-Indic digits
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> header;
    // The view borrows from the table entry, which outlives the call.
    if (c.header) header = *c.header;
    EXPECT_EQ(announced_total_size(header), c.total) << c.header.value_or("(none)");
  }
}

TEST(HttpStatusText, UsesTheStandardPhraseAndFallsBackToTheSentOne) {
  EXPECT_EQ(http_status_text(404, ""), "404 Not Found");
  EXPECT_EQ(http_status_text(503, "Busy"), "503 Service Unavailable");
  EXPECT_EQ(http_status_text(599, "Custom Thing"), "599 Custom Thing");
  // Without any phrase the code stands alone, with no trailing space.
  EXPECT_EQ(http_status_text(599, ""), "599");
}

}  // namespace
}  // namespace sorv::updater
