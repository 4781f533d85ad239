/*
 * Checks how a configured updater endpoint becomes the address of the update manifest. An endpoint
 * is parsed as a URL first, then its placeholders are filled from the running version and
 * installer kind, and the result must use https. One test also calls the text substitution
 * directly, without the URL parser in between.
 */
#include "platform/updater/endpoint_template.hpp"

#include <gtest/gtest.h>

namespace sorv::updater {
namespace {

// Throws on text that is no semantic version, so a typing mistake in a case stops the test at
// once.
SemanticVersion version(const char* text) { return parse_semantic_version(text).value(); }

TEST(EndpointTemplate, FillsPlaceholdersInPathAndQuery) {
  struct Case {
    const char* endpoint;
    const char* running;
    const char* installer_kind;
    const char* address;
  };
  // The plus of a build suffix must arrive as %2B, since a bare plus in a query is commonly read
  // as a space. An empty installer kind becomes "unknown". Unknown names and single braces are
  // left as text, so they show up escaped in the path.
  const Case cases[] = {
      {"https://u.example/office/latest.json", "2.5.2", "nsis", "https://u.example/office/latest.json"},
      // The parser escapes braces in a path, so the escaped forms are replaced there.
      {"https://u.example/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}/office/latest.json", "2.5.2", "nsis",
       "https://u.example/windows/x86_64/2.5.2/nsis/office/latest.json"},
      {"https://u.example/office/latest.json?v={{current_version}}&t={{target}}-{{arch}}&v2={{current_version}}",
       "2.5.2-rc.1+build.7", "msi",
       "https://u.example/office/latest.json?v=2.5.2-rc.1%2Bbuild.7&t=windows-x86_64&v2=2.5.2-rc.1%2Bbuild.7"},
      {"https://u.example/{{bundle_type}}/latest.json?b={{bundle_type}}", "2.5.2", "", "https://u.example/unknown/latest.json?b=unknown"},
      {"https://u.example/{{unknown}}/{target}/latest.json", "2.5.2", "nsis", "https://u.example/%7B%7Bunknown%7D%7D/%7Btarget%7D/latest.json"},
  };
  for (const auto& c : cases) {
    auto endpoint = parse_url(c.endpoint);
    ASSERT_TRUE(endpoint.has_value()) << c.endpoint;
    auto address = manifest_address(*endpoint, {version(c.running), c.installer_kind});
    ASSERT_TRUE(address.has_value()) << c.endpoint << ": " << address.error();
    EXPECT_EQ(address->text(), c.address);
  }
}

TEST(EndpointTemplate, ReplacesEscapedFormsBeforePlainOnes) {
  // Covers both spellings in one text, and a placeholder that occurs twice in a row.
  EXPECT_EQ(substitute_endpoint_template("%7B%7Btarget%7D%7D {{target}} {{arch}}{{arch}}", {version("1.0.0"), "nsis"}),
            "windows windows x86_64x86_64");
}

TEST(EndpointTemplate, RefusesEndpointsWithoutHttps) {
  // These addresses all parse, so the refusal comes from manifest_address and not from parse_url.
  for (const char* endpoint : {"http://u.example/office/latest.json", "ftp://u.example/latest.json", "file:///latest.json"}) {
    auto address = manifest_address(parse_url(endpoint).value(), {version("2.5.2"), "nsis"});
    ASSERT_FALSE(address.has_value()) << endpoint;
    EXPECT_EQ(address.error(), "The configured updater endpoint must use a secure protocol like `https`.");
  }
}

}  // namespace
}  // namespace sorv::updater
