#include "config/url_pattern.hpp"

#include <gtest/gtest.h>

namespace sorv {
namespace {

TEST(UrlPattern, MatchesAddresses) {
  struct Case {
    const char* pattern;
    const char* address;
    bool matches;
  };
  const Case cases[] = {
      // The office origin: any port (the default one included), path, query and fragment.
      {"http://127.0.0.1:*/*", "http://127.0.0.1:3000/", true},
      {"http://127.0.0.1:*/*", "http://127.0.0.1/", true},
      {"http://127.0.0.1:*/*", "http://127.0.0.1:80/x", true},
      {"http://127.0.0.1:*/*", "http://127.0.0.1:65535/a/b?c=d#e", true},
      {"http://127.0.0.1:*/*", "http://user:secret@127.0.0.1:3000/", true},
      {"http://127.0.0.1:*/*", "HTTP://127.0.0.1:3000/", true},
      {"http://127.0.0.1:*/*", "http://localhost:3000/", false},
      {"http://127.0.0.1:*/*", "http://127.0.0.2:3000/", false},
      {"http://127.0.0.1:*/*", "http://127.0.0.1.example:3000/", false},
      {"http://127.0.0.1:*/*", "http://127.0.0.1@example.com/", false},
      {"http://127.0.0.1:*/*", "https://127.0.0.1:3000/", false},
      {"http://127.0.0.1:*/*", "ws://127.0.0.1:3000/", false},
      {"http://127.0.0.1:*/*", "http://[::1]:3000/", false},
      // No port: the scheme's default only; a written default port is the same.
      {"http://127.0.0.1/", "http://127.0.0.1/", true},
      {"http://127.0.0.1/", "http://127.0.0.1:8080/", false},
      {"http://127.0.0.1:80/", "http://127.0.0.1/", true},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/", true},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
      {"https://example.com:443", "https://example.com/", true},
      // No path, an empty one or "/": any path.
      {"http://127.0.0.1:*", "http://127.0.0.1:1/deep/path", true},
      {"http://127.0.0.1:*/", "http://127.0.0.1:1/deep/path", true},
      {"http://127.0.0.1:*/app/*", "http://127.0.0.1:1/app/x", true},
      {"http://127.0.0.1:*/app/*", "http://127.0.0.1:1/apps", false},
      {"http://127.0.0.1:*/app", "http://127.0.0.1:1/app?x", true},
      {"http://127.0.0.1:*/app", "http://127.0.0.1:1/app/", false},
      // An empty query or fragment in the pattern is no restriction; a written one is.
      {"http://h/?", "http://h/?a=1", true},
      {"http://h/#", "http://h/#top", true},
      {"http://h/?a=*", "http://h/?a=1", true},
      {"http://h/?a=*", "http://h/?b=1", false},
      {"http://h/?a=*", "http://h/", false},
      {"http://h/#top", "http://h/#top", true},
      {"http://h/#top", "http://h/#bottom", false},
      // Wildcards in the host and scheme; hosts compare in lower case.
      {"http://*.example.com/", "http://a.example.com/", true},
      {"http://*.example.com/", "http://example.com/", false},
      {"http://*.example.com/", "http://a.example.com.evil/", false},
      {"http://EXAMPLE.com/", "http://example.COM/", true},
      {"*://h/", "https://h/", true},
      {"http://[::1]:*/", "http://[::1]:9/", true},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
    auto address = parse_url(c.address);
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(pattern->matches(*address), c.matches) << c.pattern << " against " << c.address;
  }
}

TEST(UrlPattern, RefusesWhatItCannotMatchFaithfully) {
  const char* const texts[] = {
      "127.0.0.1:*/*",              // no scheme
      "/index.html",                // relative
      "http:///x",                  // no host
      "http://:8080/",              // no host
      "http://user@127.0.0.1/",     // user names are not part of an origin
      "http://127.0.0.1:port/",     // named group
      "http://127.0.0.1:(\\d+)/",   // regular expression
      "http://127.0.0.1:70000/",    // port out of range
      "http://127.0.0.1:8*/",       // partial port wildcard
      "http://127.0.0.1/:id",       // named group in the path
      "http://127.0.0.1/(.*)",      // regular expression in the path
      "http://127.0.0.1/a+",        // modifier
      "http://127.0.0.1/{a}?",      // group with modifier
      "http://127.0.0.1/?a=:b",     // named group in the query
      "http://[::1/",               // unclosed IPv6 host
      "http://[::1]x/",             // text after an IPv6 host
      "ht tp://127.0.0.1/",         // invalid scheme
      "http://h\xc3\xa9.example/",  // non-ASCII host
  };
  for (const char* text : texts) EXPECT_FALSE(UrlPattern::parse(text)) << text;
}

}  // namespace
}  // namespace sorv
