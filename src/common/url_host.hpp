#pragma once
// The host parser: domains (through IDNA), IPv4 addresses in all their number
// forms, IPv6 addresses, and the opaque hosts of non-special URLs.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace sorv::url_detail {

// Parses the host text of a URL (still percent-encoded, an IPv6 address in
// brackets) and returns the host's serialisation: a lower-case ASCII domain,
// a dotted-decimal IPv4 address, a compressed IPv6 address in brackets, or,
// for a non-special URL, the opaque host with its controls escaped.
Result<std::string> parse_host(std::string_view input, bool is_special);

}  // namespace sorv::url_detail
