/*
 * Parses a URL pattern into components and compares an address with them, one by one. Parsing cuts
 * the text from the left into scheme, authority, path, query and fragment; each cut leaves the
 * remainder for the next, so the steps depend on their order. Every component but the port is
 * stored as the literal pieces between its wildcards, which Component::matches fits to a value,
 * while the port is compared as decimal text. Matching skips an optional component that parsing
 * left unset.
 */
#include "config/url_pattern.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>

namespace sorv {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_case(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
  return lowered;
}

// Empty for a scheme without a known default, including a wildcard one such as "http*", so an
// explicit port there is kept as digits.
std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}

// Characters that carry meaning in URL pattern syntax beyond `*`. Allowing
// them as literals would match where the writer of the pattern meant a
// group, a regular expression or a modifier.
bool has_unsupported_syntax(std::string_view text, std::string_view also_refused) {
  return text.find_first_of("(){}+\\") != std::string_view::npos ||
         text.find_first_of(also_refused) != std::string_view::npos;
}

bool is_scheme_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '*';
}

// An absent part reads as empty text. The view borrows from the optional and must not outlive it.
std::string_view view_of(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool UrlPattern::Component::matches(std::string_view value) const {
  if (pieces.size() == 1) return value == pieces.front();
  const std::string& first = pieces.front();
  const std::string& last = pieces.back();
  // Keeps the first and last piece from sharing characters: "ab*ba" needs four, so "aba" is
  // refused although it starts with "ab" and ends with "ba".
  if (value.size() < first.size() + last.size()) return false;
  if (!value.starts_with(first) || !value.ends_with(last)) return false;
  // Between the first and the last piece, taking each middle piece at its
  // leftmost place leaves the most room for the ones after it.
  std::size_t at = first.size();
  const std::size_t end = value.size() - last.size();
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    // Cutting the value at end stops a middle piece from using characters that belong to the last
    // one. With "a*b*b", the value "ab" is refused here because its only "b" is taken. An empty
    // piece, as from "**", is found at once and moves nothing.
    const std::size_t found = value.substr(0, end).find(pieces[i], at);
    if (found == std::string_view::npos) return false;
    at = found + pieces[i].size();
  }
  return true;
}

Result<UrlPattern> UrlPattern::parse(std::string_view text) {
  auto make_component = [](std::string_view value) {
    Component component;
    std::size_t start = 0;
    // A wildcard at either end leaves an empty piece there: "*.a" gives "" and ".a". At least one
    // piece is always added, which matching relies on when it takes the front.
    for (std::size_t star = value.find('*'); star != std::string_view::npos; star = value.find('*', start)) {
      component.pieces.emplace_back(value.substr(start, star - start));
      start = star + 1;
    }
    component.pieces.emplace_back(value.substr(start));
    return component;
  };

  UrlPattern pattern;
  pattern.text_ = std::string(text);

  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return failure("URL pattern has no scheme");
  const std::string scheme = lower_case(text.substr(0, scheme_end));
  if (!std::all_of(scheme.begin(), scheme.end(), is_scheme_character)) {
    return failure("URL pattern has an invalid scheme");
  }
  pattern.scheme_ = make_component(scheme);

  std::string_view rest = text.substr(scheme_end + 3);
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);
  if (authority.find('@') != std::string_view::npos) return failure("URL pattern names a user");

  std::string_view host = authority;
  std::optional<std::string_view> port;
  // A bracketed host holds colons of its own, so it is cut at its "]" before any search for the
  // port: "[::1]:8080" gives the host "[::1]", brackets kept, and the port "8080".
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return failure("URL pattern has an unclosed IPv6 host");
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return failure("URL pattern has text after its IPv6 host");
    if (!after.empty()) port = after.substr(1);
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return failure("URL pattern has no host");
  if (!is_ascii(host) || has_unsupported_syntax(host, host.starts_with('[') ? "" : ":")) {
    return failure("URL pattern has an unsupported host");
  }
  pattern.host_ = make_component(lower_case(host));

  if (port && *port == "*") {
    pattern.port_.reset();
  } else if (port && !port->empty()) {
    unsigned value = 0;
    // Reading into an unsigned value refuses a minus sign, and the check on the end refuses a
    // partial wildcard such as "80*".
    const auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (error != std::errc() || end != port->data() + port->size() || value > 65535) {
      return failure("URL pattern has an unsupported port");
    }
    // Written the way addresses carry it: the scheme's default port as none.
    std::string digits = std::to_string(value);
    pattern.port_ = digits == default_port(scheme) ? std::string() : digits;
  } else {
    pattern.port_ = std::string();
  }

  const std::size_t path_end = std::min(rest.find_first_of("?#"), rest.size());
  const std::string_view path = rest.substr(0, path_end);
  rest.remove_prefix(path_end);
  if (has_unsupported_syntax(path, ":")) return failure("URL pattern has an unsupported path");
  if (!path.empty() && path != "/") pattern.path_ = make_component(path);

  std::string_view query;
  if (rest.starts_with('?')) {
    const std::size_t query_end = std::min(rest.find('#'), rest.size());
    // The "?" is left out and a "#" ends the query: "?b#c" gives "b" and leaves "#c" for the
    // fragment.
    query = rest.substr(1, query_end - 1);
    rest.remove_prefix(query_end);
  }
  std::string_view fragment = rest.starts_with('#') ? rest.substr(1) : std::string_view();
  if (has_unsupported_syntax(query, ":?") || has_unsupported_syntax(fragment, ":?")) {
    return failure("URL pattern has an unsupported query or fragment");
  }
  if (!query.empty()) pattern.query_ = make_component(query);
  if (!fragment.empty()) pattern.fragment_ = make_component(fragment);
  return pattern;
}

bool UrlPattern::matches(const Url& address) const {
  if (!scheme_.matches(address.scheme())) return false;
  if (!host_.matches(view_of(address.host()))) return false;
  if (port_) {
    char digits[8];
    // Without a port in the address, end stays at the start of the buffer and the text is empty,
    // which equals the stored form of the default port.
    const char* end = digits;
    if (address.port()) end = std::to_chars(digits, digits + sizeof digits, *address.port()).ptr;
    if (std::string_view(digits, static_cast<std::size_t>(end - digits)) != *port_) return false;
  }
  if (path_ && !path_->matches(address.path())) return false;
  // An address without a query is compared as empty text, so the pattern query "*" accepts it and
  // "a" does not. The fragment works the same way.
  if (query_ && !query_->matches(view_of(address.query()))) return false;
  if (fragment_ && !fragment_->matches(view_of(address.fragment()))) return false;
  return true;
}

}  // namespace sorv
