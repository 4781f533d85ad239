/*
 * Tabs and popups are filtered by a scheme list, while typed text passes a narrower rule: it is
 * completed with a scheme if needed, parsed, and accepted only as http or https.
 */
#include "browser/web_address.hpp"

#include <array>
#include <string>

#include "common/fatal.hpp"
#include "common/text.hpp"

namespace sorv {

namespace {

bool is_http_scheme(const Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// Loopback servers rarely speak TLS, so these get plain http. The test is
// byte for byte: "LOCALHOST" is just another host name.
bool names_loopback(std::string_view text) {
  return text.starts_with("localhost") || text.starts_with("127.") || text.starts_with("[::1]");
}

}  // namespace

bool is_web_scheme(const Url& url) {
  static constexpr std::array<std::string_view, 5> allowed = {"http", "https", "blob", "data", "about"};
  for (std::string_view scheme : allowed) {
    if (url.scheme() == scheme) return true;
  }
  return false;
}

std::optional<Url> normalize_web_address(std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  if (trimmed.empty() || contains_unicode_white_space(trimmed)) return std::nullopt;
  std::string candidate;
  if (trimmed.find("://") == std::string_view::npos) candidate = names_loopback(trimmed) ? "http://" : "https://";
  candidate += trimmed;
  auto parsed = parse_url(candidate);
  if (!parsed || !is_http_scheme(*parsed)) return std::nullopt;
  return std::move(*parsed);
}

Url about_blank() {
  auto blank = parse_url("about:blank");
  // A fixed address that fails to parse is a programming error, and callers have no failure to
  // handle.
  if (!blank) fatal("about:blank does not parse: " + blank.error());
  return std::move(*blank);
}

}  // namespace sorv
