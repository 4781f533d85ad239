/*
 * Turns the host text of a URL into its serialised form, or fails. Text in brackets is read as
 * IPv6 into eight 16-bit pieces and written back in compressed form. Under a scheme that is not
 * special, other text is checked for forbidden characters and escaped. A special scheme's host is
 * percent-decoded, repaired as UTF-8 and passed through domain_to_ascii; the result is then either
 * kept as a domain or, when its last label is a number, read as IPv4. The functions share no
 * state, so the order of these steps is what a change must preserve.
 */
#include "common/url_host.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/text.hpp"
#include "common/url.hpp"
#include "common/url_encoding.hpp"

namespace sorv::url_detail {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// 99 is above every radix in use, so a character that is no digit fails the range test in
// parse_ipv4_number.
int digit_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

bool is_forbidden_host_char(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// ---- IPv4 ----

// Anything above this is rejected by every caller, so larger values saturate here.
constexpr std::uint64_t ipv4_number_cap = std::uint64_t{1} << 33;

// One dotted part of an IPv4 address: decimal, octal after a leading "0", or
// hexadecimal after "0x". None when the part is no number in its radix.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // "0x1F" is 31 and "017" is 15, while "08" is refused. A bare "0x" leaves no digits and counts
  // as 0.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = digit_value(c);
    if (digit >= radix) return std::nullopt;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    // Capping at every step keeps long digit strings from overflowing: the value is at most 2^33
    // before it is next multiplied, by 16 at most.
    if (value > ipv4_number_cap) value = ipv4_number_cap;
  }
  return value;
}

// Whether the last label (ignoring one trailing dot) is a number, which makes
// the whole host an IPv4 address rather than a domain.
bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  // The all-digits test matters for labels such as "09": it is not valid octal, yet the host must
  // go to parse_ipv4 and fail there instead of passing as a domain.
  return all_digits || parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (count == 4) return failure("invalid IPv4 address");
    const auto number = parse_ipv4_number(part);
    if (!number) return failure("invalid IPv4 address");
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return failure("invalid IPv4 address");
  }
  const std::uint64_t last = numbers[count - 1];
  // The last number fills all the bytes left over. In "1.256" it may use three bytes, so the limit
  // is 2^24 and the result is 1.0.1.0.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return failure("invalid IPv4 address");
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));

  std::string out;
  out.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// ---- IPv6 ----

using Ipv6Address = std::array<std::uint16_t, 8>;

std::optional<Ipv6Address> parse_ipv6_pieces(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  // Index of the first piece after the "::" gap, once one has been seen. The gap itself takes up
  // one zero piece, and a second "::" is refused.
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&input](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  const auto at_end = [&input](std::size_t i) { return i >= input.size(); };

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    compress = ++piece_index;
  }
  while (!at_end(pointer)) {
    if (piece_index == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !at_end(pointer) && is_ascii_hex_digit(at(pointer))) {
      value = value * 16 + static_cast<unsigned>(digit_value(at(pointer)));
      ++pointer;
      ++length;
    }
    if (!at_end(pointer) && at(pointer) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits were read as hexadecimal; going back lets the loop below read them again as
      // decimal.
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!at_end(pointer)) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (at_end(pointer) || !is_ascii_digit(at(pointer))) return std::nullopt;
        while (!at_end(pointer) && is_ascii_digit(at(pointer))) {
          const auto number = static_cast<unsigned>(at(pointer) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two decimal numbers share a piece: "1.2" gives 1 * 0x100 + 2 = 0x0102.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!at_end(pointer) && at(pointer) == ':') {
      ++pointer;
      // Refuses a single trailing colon such as "1:"; in "1::" the second colon is still ahead,
      // and the loop takes it as the gap.
      if (at_end(pointer)) return std::nullopt;
    } else if (!at_end(pointer)) {
      return std::nullopt;
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // The pieces after the gap move to the end, leaving zeros between. "1::2" has its 2 at index 2
    // and compress is 2, so one swap carries it to index 7.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

// The longest run of two or more zero pieces (the first of equals) becomes "::".
std::string serialise_ipv6(const Ipv6Address& address) {
  std::optional<std::size_t> compress;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  constexpr std::string_view hex = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i == *compress) {
      // Away from the start, the piece before has already written one of the two colons.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (piece >> shift) & 0xF;
      // Leading zeros are dropped, but the last digit is written regardless, so a zero piece gives
      // "0".
      if (nibble != 0 || started || shift == 0) {
        out += hex[nibble];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Keeps the case and does not look for IPv4. "%" passes unchanged, so escapes in the host stay as
// written.
Result<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_char(c)) return failure("invalid host character");
  }
  std::string out;
  out.reserve(input.size());
  append_encoded(out, input, EncodeSet::c0_control);
  return out;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool is_special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return failure("invalid IPv6 address");
    const auto address = parse_ipv6_pieces(input.substr(1, input.size() - 2));
    if (!address) return failure("invalid IPv6 address");
    return serialise_ipv6(*address);
  }
  if (!is_special) return parse_opaque_host(input);

  // The host of a special URL is a domain after percent-decoding; bytes that
  // do not decode as UTF-8 become U+FFFD, which IDNA then refuses.
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    domain = decoded;
  }
  if (!is_valid_utf8(domain)) {
    // domain may be a view of decoded here; utf8_lossy builds a separate string before decoded is
    // replaced, and domain is then pointed at it.
    decoded = utf8_lossy(domain);
    domain = decoded;
  }
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  // Tested on the ASCII form, so digits that were percent-encoded or that IDNA maps to ASCII
  // digits also make an IPv4 address.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace sorv::url_detail
