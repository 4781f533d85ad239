/*
 * Turns a web view's cookies into JSON for the page and deletes those that belong to a host. Both
 * cookie commands first look up the project's tab label, then ask the platform for cookies through
 * that tab: reading passes a normalised address, while forgetting passes none and filters the
 * result by domain itself. A platform error on reading cookies is handed up unchanged. No state is
 * kept here between calls.
 */
#include "browser/cookie_commands.hpp"

#include <chrono>

#include "browser/tab_records.hpp"
#include "browser/web_address.hpp"
#include "common/text.hpp"

namespace sorv {

namespace {

std::string_view without_leading_dots(std::string_view text) {
  while (text.starts_with('.')) text.remove_prefix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

Json domain_json(const std::optional<std::string>& domain) {
  if (!domain) return nullptr;
  std::string_view shown = *domain;
  if (shown.starts_with('.')) shown.remove_prefix(1);
  return std::string(shown);
}

// Seconds since 1970-01-01 00:00:00 UTC, the offset applied.
std::int64_t unix_seconds(const CookieDate& date) {
  using namespace std::chrono;
  const sys_days day = year_month_day(year(date.year), month(static_cast<unsigned>(date.month)),
                                      std::chrono::day(static_cast<unsigned>(date.day)));
  // The day count is widened before the multiplication, since a 32-bit product would overflow from
  // day 24856, in January 2038. Subtracting the offset gives UTC: 1970-01-02 01:00:00 at +3600 is
  // 90000 - 3600 = 86400.
  const std::int64_t local = static_cast<std::int64_t>(day.time_since_epoch().count()) * 86400 +
                             std::int64_t{date.hour} * 3600 + std::int64_t{date.minute} * 60 + date.second;
  return local - date.utc_offset_seconds;
}

// Null covers both a cookie without an expiry and a session cookie, so the page cannot tell them
// apart.
Json expires_json(const std::optional<CookieExpiry>& expires) {
  if (!expires) return nullptr;
  if (const auto* date = std::get_if<CookieDate>(&*expires)) return unix_seconds(*date);
  return nullptr;  // a session cookie
}

Json same_site_json(const std::optional<SameSite>& same_site) {
  if (!same_site) return nullptr;
  switch (*same_site) {
    case SameSite::strict:
      return "Strict";
    case SameSite::lax:
      return "Lax";
    case SameSite::none:
      return "None";
  }
  return nullptr;
}

Json optional_text_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json cookies_to_json(const std::vector<Cookie>& cookies) {
  Json list = Json::array();
  for (const Cookie& cookie : cookies) {
    list.push_back(Json{
        {"domain", domain_json(cookie.domain)},
        {"expires", expires_json(cookie.expires)},
        {"httpOnly", cookie.http_only.value_or(false)},
        {"name", cookie.name},
        {"path", optional_text_json(cookie.path)},
        {"sameSite", same_site_json(cookie.same_site)},
        {"secure", cookie.secure.value_or(false)},
        {"value", cookie.value},
    });
  }
  return list;
}

bool cookie_domain_matches(std::string_view domain, std::string_view host) {
  const std::string_view bare = without_leading_dots(domain);
  if (bare.empty()) return false;
  const std::string d = ascii_lower(bare);
  const std::string dot_host = "." + std::string(host);
  const std::string dot_domain = "." + d;
  return d == host || std::string_view(d).ends_with(dot_host) || host.ends_with(dot_domain);
}

Result<Json> browser_cookies(const AppHandle& app, const std::string& project, const std::string& url) {
  // The open tab is checked first, so that a page without a tab always hears
  // that the browser is not open, whatever it sent as the address.
  auto label = tab_webview(*app, project);
  if (!label) return failure("The browser is not open.");
  auto address = normalize_web_address(url);
  if (!address) return failure("That is not a web address.");
  auto cookies = app->platform().read_webview_cookies(*label, address);
  if (!cookies) return std::unexpected(std::move(cookies.error()));
  return cookies_to_json(*cookies);
}

Result<std::uint32_t> browser_forget(const AppHandle& app, const std::string& project, const std::string& host) {
  auto label = tab_webview(*app, project);
  if (!label) return 0;
  // cookie_domain_matches lower-cases only the cookie's domain, so the host is normalised here: "
  // .Example.ORG " becomes example.org. Trimming comes first, or a leading space would shield the
  // dots from removal.
  const std::string wanted = ascii_lower(without_leading_dots(trim_unicode_white_space(host)));
  Platform& platform = app->platform();
  auto cookies = platform.read_webview_cookies(*label, std::nullopt);
  if (!cookies) return std::unexpected(std::move(cookies.error()));
  std::uint32_t handed_over = 0;
  for (const Cookie& cookie : *cookies) {
    // A cookie without a domain is treated as having an empty one, which never matches, so it
    // stays.
    if (!cookie_domain_matches(cookie.domain.value_or(""), wanted)) continue;
    // A deletion that cannot be handed over is not counted; the rest go on.
    if (platform.delete_webview_cookie(*label, cookie)) ++handed_over;
  }
  return handed_over;
}

Status browser_snapshot(const AppHandle&, const std::string&) {
  return failure("Pictures of the page are not available on this system.");
}

}  // namespace sorv
