#pragma once
// Absolute URLs as the URL Standard parses and serialises them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace sorv {

class Url {
 public:
  // Components as the parser leaves them: the scheme and a special scheme's
  // host in lower case, a port equal to the scheme's default dropped.
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // The serialised host (an IPv6 address in brackets); none when the URL has no host.
  const std::optional<std::string>& host() const { return host_; }
  const std::optional<std::uint16_t>& port() const { return port_; }
  // The serialised path: "/a/b" for a list path, the text itself for an opaque one.
  const std::string& path() const { return path_; }
  bool has_opaque_path() const { return opaque_path_; }
  // Without the leading "?" and "#"; none when absent (empty when written as a bare "?" or "#").
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The URL Standard's serialisation (href).
  const std::string& text() const { return text_; }
  // The ASCII serialisation of the URL's origin, "null" for an opaque origin.
  std::string origin() const;

  bool operator==(const Url& other) const { return text_ == other.text_; }

 private:
  friend class UrlParser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
  bool opaque_path_ = false;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string text_;
};

// Parses input after the URL Standard's basic URL parser, against base when
// given. Fails with a short text when the input is no valid URL.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// The domain-to-ASCII step of the URL Standard's host parser (UTS #46 with
// the standard's flags); fails where the standard says the host is invalid.
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace sorv
