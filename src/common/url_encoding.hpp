#pragma once
// Percent-encoding and UTF-8 checks shared by the URL parser and the host parser.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorv::url_detail {

// Each URL component escapes its own set of bytes. Bytes outside ASCII and
// the C0 controls are escaped everywhere; the other sets add the characters
// that would be misread in that component.
enum class EncodeSet : std::uint8_t {
  c0_control = 1 << 0,
  fragment = 1 << 1,
  query = 1 << 2,
  special_query = 1 << 3,
  path = 1 << 4,
  userinfo = 1 << 5,
};

namespace encode_table {

constexpr std::uint8_t bit(EncodeSet set) { return static_cast<std::uint8_t>(set); }

constexpr std::array<std::uint8_t, 256> make() {
  std::array<std::uint8_t, 256> table{};
  constexpr std::uint8_t all = bit(EncodeSet::c0_control) | bit(EncodeSet::fragment) | bit(EncodeSet::query) |
                               bit(EncodeSet::special_query) | bit(EncodeSet::path) | bit(EncodeSet::userinfo);
  for (int c = 0; c < 0x20; ++c) table[c] = all;
  for (int c = 0x7F; c < 0x100; ++c) table[c] = all;
  const auto add = [&table](std::string_view chars, std::uint8_t sets) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= sets;
  };
  constexpr std::uint8_t query_family =
      bit(EncodeSet::query) | bit(EncodeSet::special_query) | bit(EncodeSet::path) | bit(EncodeSet::userinfo);
  add(" \"<>", bit(EncodeSet::fragment) | query_family);
  add("`", bit(EncodeSet::fragment) | bit(EncodeSet::path) | bit(EncodeSet::userinfo));
  add("#", query_family);
  add("'", bit(EncodeSet::special_query));
  add("?^{}", bit(EncodeSet::path) | bit(EncodeSet::userinfo));
  add("/:;=@[\\]|", bit(EncodeSet::userinfo));
  return table;
}

inline constexpr std::array<std::uint8_t, 256> sets_of_byte = make();

}  // namespace encode_table

inline bool needs_encoding(char c, EncodeSet set) {
  return (encode_table::sets_of_byte[static_cast<unsigned char>(c)] & encode_table::bit(set)) != 0;
}

// Appends c, escaped as %XX when the set says so. The input is UTF-8, so
// escaping byte by byte is the same as escaping each code point's UTF-8 bytes.
inline void append_encoded(std::string& out, char c, EncodeSet set) {
  if (!needs_encoding(c, set)) {
    out += c;
    return;
  }
  constexpr std::string_view hex = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(c);
  out += '%';
  out += hex[byte >> 4];
  out += hex[byte & 0xF];
}

// Runs that need no escaping are copied whole.
inline void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!needs_encoding(text[i], set)) continue;
    out.append(text, run_start, i - run_start);
    append_encoded(out, text[i], set);
    run_start = i + 1;
  }
  out.append(text, run_start);
}

inline bool is_ascii_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Replaces each %XX by its byte; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace sorv::url_detail
