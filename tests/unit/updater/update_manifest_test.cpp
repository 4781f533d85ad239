/*
 * Checks how an update server's answer becomes an UpdateManifest and how one download entry is
 * picked from it. The first tests feed JSON to parse_update_manifest and look at the fields or the
 * error text; the platform test passes the parsed manifest on to choose_platform_entry with an
 * ordered list of keys. The last test calls the date check directly, with more edge cases than the
 * manifest tests carry. Most cases sit in tables, and each failure message prints the input
 * concerned.
 */
#include "platform/updater/update_manifest.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/updater/rfc3339_date_time.hpp"

namespace sorv::updater {
namespace {

// The text is turned into Json first, so these tests concern the shape of the answer and not
// malformed JSON.
Result<UpdateManifest> parse(const char* text) { return parse_update_manifest(Json::parse(text)); }

// The order is from specific to general: "windows-x86_64-nsis", then "windows-x86_64", as the
// error texts further down show.
const std::vector<std::string> nsis_keys = platform_keys("nsis");

TEST(UpdateManifest, ReadsTheVersionFromVersionOrName) {
  struct Case {
    const char* json;
    const char* version;
  };
  // Leading lower-case v's are all dropped, so "vvv2.6.0-rc.1" reads as 2.6.0-rc.1, while
  // pre-release and build parts are kept. The last case has no `version`, and `name` takes its
  // place.
  const Case cases[] = {
      {R"({"version":"2.6.0","url":"https://u.example/a.exe","signature":"s"})", "2.6.0"},
      {R"({"version":"vvv2.6.0-rc.1","url":"https://u.example/a.exe","signature":"s"})", "2.6.0-rc.1"},
      {R"({"name":"v2.6.0+b.7","url":"https://u.example/a.exe","signature":"s"})", "2.6.0+b.7"},
  };
  for (const auto& c : cases) {
    auto manifest = parse(c.json);
    ASSERT_TRUE(manifest.has_value()) << c.json << ": " << manifest.error();
    EXPECT_EQ(manifest->version.text(), c.version);
  }
}

// An unknown member such as `other` is ignored, and null counts as absent for `notes` and
// `pub_date`. The date is only required to pass the check; no parsed value is compared.
TEST(UpdateManifest, ReadsOptionalNotesAndChecksPubDate) {
  auto with_notes = parse(R"({"version":"2.6.0","notes":"Faster.","pub_date":"2024-05-01T12:30:00.5+02:00",
                              "url":"https://u.example/a.exe","signature":"s","other":[1]})");
  ASSERT_TRUE(with_notes.has_value()) << with_notes.error();
  EXPECT_EQ(with_notes->notes, "Faster.");
  auto without = parse(R"({"version":"2.6.0","notes":null,"pub_date":null,"url":"https://u.example/a.exe","signature":"s"})");
  ASSERT_TRUE(without.has_value()) << without.error();
  EXPECT_EQ(without->notes, std::nullopt);
}

TEST(UpdateManifest, RefusesWhatIsNoManifest) {
  struct Case {
    const char* json;
    std::string error;  // the start of the text
  };
  // The order of checks shows where several things are wrong: with both `url` and `signature`
  // missing, `url` is the one reported. Entries under `platforms` are checked while parsing,
  // before any platform is chosen, so one incomplete entry for linux-x86_64 refuses the whole
  // manifest. An upper-case V is not dropped from a version, and 2023-02-29 fails because 2023 is
  // no leap year.
  const Case cases[] = {
      {R"([1,2])", "the updater response is not a JSON object"},
      {R"({"url":"https://u.example/a.exe","signature":"s"})", "the `version` field was not set"},
      {R"({"version":2,"url":"https://u.example/a.exe","signature":"s"})", "the `version` field of the updater response is not text"},
      {R"({"version":"2.6","url":"https://u.example/a.exe","signature":"s"})", "invalid value for `version`: "},
      {R"({"version":"V2.6.0","url":"https://u.example/a.exe","signature":"s"})", "invalid value for `version`: "},
      {R"({"version":"2.6.0","notes":5,"url":"https://u.example/a.exe","signature":"s"})", "the `notes` field"},
      {R"({"version":"2.6.0","pub_date":"2024-05-01 12:30:00Z","url":"https://u.example/a.exe","signature":"s"})",
       "invalid value for `pub_date`: expected \"T\""},
      {R"({"version":"2.6.0","pub_date":"2023-02-29T00:00:00Z","url":"https://u.example/a.exe","signature":"s"})",
       "invalid value for `pub_date`: the day is out of range"},
      {R"({"version":"2.6.0","signature":"s"})", "the `url` field was not set on the updater response"},
      {R"({"version":"2.6.0"})", "the `url` field was not set on the updater response"},
      {R"({"version":"2.6.0","url":"https://u.example/a.exe"})", "the `signature` field was not set on the updater response"},
      {R"({"version":"2.6.0","url":"a.exe","signature":"s"})", "invalid value for `url`: "},
      {R"({"version":"2.6.0","platforms":[]})", "the `platforms` field of the updater response is not an object"},
      {R"({"version":"2.6.0","platforms":{"windows-x86_64":{"signature":"s"}}})", "the `platforms.windows-x86_64.url` field was not set"},
      {R"({"version":"2.6.0","platforms":{"linux-x86_64":{"url":"https://u.example/a"}}})", "the `platforms.linux-x86_64.signature` field was not set"},
  };
  for (const auto& c : cases) {
    auto manifest = parse(c.json);
    ASSERT_FALSE(manifest.has_value()) << c.json;
    EXPECT_TRUE(manifest.error().starts_with(c.error)) << c.json << ": " << manifest.error();
  }
  // Exact texts the update server's operators look for.
  EXPECT_EQ(parse(R"({"version":"2.6.0","signature":"s"})").error(), "the `url` field was not set on the updater response");
  // The table compares only beginnings, so a longer message would pass there; here the full text
  // must match.
  EXPECT_EQ(parse(R"({"version":"2.6.0","url":"https://u.example/a.exe"})").error(),
            "the `signature` field was not set on the updater response");
}

// The keys are tried in their given order and the first one present wins, wherever it stands in
// the JSON: the first case lists the plain entry before the nsis one and still gets the nsis
// address.
TEST(UpdateManifest, ChoosesTheMostSpecificPlatformEntry) {
  struct Case {
    const char* json;
    std::vector<std::string> keys;
    std::string url_or_error;
  };
  // Fallback goes only from specific to general: platform_keys("") holds just "windows-x86_64" and
  // does not match an nsis entry. The top-level `url` counts only when `platforms` is absent; an
  // empty `platforms` object beside it still ends in the error.
  const Case cases[] = {
      {R"({"version":"2.6.0","platforms":{"windows-x86_64":{"url":"https://u.example/plain","signature":"a"},
          "windows-x86_64-nsis":{"url":"https://u.example/nsis","signature":"b"}}})", nsis_keys, "https://u.example/nsis"},
      {R"({"version":"2.6.0","platforms":{"windows-x86_64":{"url":"https://u.example/plain","signature":"a"}}})",
       nsis_keys, "https://u.example/plain"},
      {R"({"version":"2.6.0","platforms":{"windows-x86_64-nsis":{"url":"https://u.example/nsis","signature":"b"}}})",
       platform_keys(""), "None of the fallback platforms `[\"windows-x86_64\"]` were found in the response `platforms` object"},
      {R"({"version":"2.6.0","platforms":{"darwin-aarch64":{"url":"https://u.example/mac","signature":"c"}}})", nsis_keys,
       "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
       "`platforms` object"},
      {R"({"version":"2.6.0","platforms":{}, "url":"https://u.example/top","signature":"t"})", nsis_keys,
       "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
       "`platforms` object"},
      {R"({"version":"2.6.0","url":"https://u.example/top","signature":"t"})", nsis_keys, "https://u.example/top"},
  };
  for (const auto& c : cases) {
    auto manifest = parse(c.json);
    // A manifest without an entry for this platform still parses; the failure belongs to the
    // choice that follows.
    ASSERT_TRUE(manifest.has_value()) << c.json << ": " << manifest.error();
    auto entry = choose_platform_entry(*manifest, c.keys);
    // Address and error share one expected column, so a case that succeeds where it should fail
    // shows the address it got.
    EXPECT_EQ(entry ? entry->url : entry.error(), c.url_or_error) << c.json;
  }
}

TEST(Rfc3339DateTime, AcceptsDateTimesAndNothingElse) {
  // Lower-case t and z are allowed, and so is second 60 at any offset: 23:59:60-08:00 is 07:59:60
  // in UTC, not the end of a UTC day. The year 2000 has a February 29 because it divides by 400.
  for (const char* valid : {"2024-05-01T12:30:00Z", "2024-05-01t12:30:00z", "2024-02-29T23:59:60.123456789-08:00",
                            "0000-01-01T00:00:00+23:59", "2000-02-29T00:00:00Z"}) {
    EXPECT_TRUE(check_rfc3339_date_time(valid).has_value()) << valid;
  }
  // Near misses, mostly with a single flaw each: 1900 divides by 100 but not by 400 and so has no
  // February 29, second 61 is past the leap second, a fraction needs a digit after its point, and
  // an offset needs its colon and an hour below 24. Spaces or a second Z around a good date also
  // fail, so the whole text must match.
  for (const char* invalid : {"", "2024-05-01", "2024-05-01T12:30Z", "2024-05-01T12:30:00", "2024-5-01T12:30:00Z",
                              "2024-13-01T00:00:00Z", "2024-04-31T00:00:00Z", "1900-02-29T00:00:00Z",
                              "2024-05-01T24:00:00Z", "2024-05-01T12:60:00Z", "2024-05-01T12:30:61Z",
                              "2024-05-01T12:30:00.Z", "2024-05-01T12:30:00+0200", "2024-05-01T12:30:00+24:00",
                              "2024-05-01T12:30:00Z ", " 2024-05-01T12:30:00Z", "2024-05-01T12:30:00ZZ"}) {
    auto checked = check_rfc3339_date_time(invalid);
    EXPECT_FALSE(checked.has_value()) << invalid;
  }
}

}  // namespace
}  // namespace sorv::updater
