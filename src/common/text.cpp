#include "common/text.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sorv {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// One code point at the front of text, or none for an invalid sequence, whose
// maximal subpart then has length `length`.
std::optional<Decoded> decode_one(std::string_view text, std::size_t& invalid_length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  invalid_length = 1;
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t needed;
  char32_t value;
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    value = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 1; i <= needed; ++i) {
    if (i >= text.size()) return std::nullopt;
    unsigned char next = byte(i);
    if (next < lower || next > upper) return std::nullopt;
    lower = 0x80;
    upper = 0xBF;
    value = (value << 6) | (next & 0x3F);
    invalid_length = i + 1;
  }
  return Decoded{value, needed + 1};
}

// The code point that ends at text's end, with its length; none when the last
// bytes do not form a valid character.
std::optional<Decoded> decode_last(std::string_view text) {
  std::size_t start = text.size() - 1;
  for (std::size_t back = 0; back < 3 && start > 0 && is_continuation(static_cast<unsigned char>(text[start]));
       ++back) {
    --start;
  }
  std::size_t invalid_length;
  auto decoded = decode_one(text.substr(start), invalid_length);
  if (!decoded || start + decoded->length != text.size()) return std::nullopt;
  return decoded;
}

// The end of the run of ASCII bytes that starts at `from`, found 16 or eight
// bytes at a time where it can: engine output is mostly ASCII, and this scan
// is most of the cost of reading it.
std::size_t ascii_run_end(std::string_view bytes, std::size_t from) {
  const char* data = bytes.data();
#if defined(__SSE2__)
  while (from + 16 <= bytes.size()) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
    if (high != 0) return from + static_cast<std::size_t>(std::countr_zero(high));
    from += 16;
  }
#endif
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  while (from + 8 <= bytes.size()) {
    std::uint64_t word;
    std::memcpy(&word, data + from, sizeof word);
    const std::uint64_t high = word & high_bits;
    if (high != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return from + static_cast<std::size_t>(std::countr_zero(high)) / 8;
      }
      break;
    }
    from += 8;
  }
  while (from < bytes.size() && static_cast<unsigned char>(data[from]) < 0x80) ++from;
  return from;
}

// The length of the valid multi-byte sequence at the front of text (which
// starts with a byte of 0x80 or above), or 0 when it is not one. The same
// rules as decode_one, without building the code point.
std::size_t valid_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < lower || byte(1) > upper) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    i = ascii_run_end(bytes, i);
    if (i == bytes.size()) return true;
    const std::size_t length = valid_sequence_length(bytes.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t ascii_end = ascii_run_end(bytes, i);
    out.append(bytes.substr(i, ascii_end - i));
    i = ascii_end;
    if (i == bytes.size()) break;
    std::size_t invalid_length;
    if (auto decoded = decode_one(bytes.substr(i), invalid_length)) {
      out.append(bytes.substr(i, decoded->length));
      i += decoded->length;
    } else {
      out.append(replacement_character);
      i += invalid_length;
    }
  }
  return out;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  for (;;) {
    if (text.empty()) return text;
    std::size_t invalid_length;
    auto first = decode_one(text, invalid_length);
    if (!first || !is_unicode_white_space(first->code_point)) break;
    text.remove_prefix(first->length);
  }
  for (;;) {
    if (text.empty()) return text;
    auto last = decode_last(text);
    if (!last || !is_unicode_white_space(last->code_point)) break;
    text.remove_suffix(last->length);
  }
  return text;
}

bool contains_unicode_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t invalid_length;
    auto decoded = decode_one(text.substr(i), invalid_length);
    if (!decoded) {
      i += invalid_length;
      continue;
    }
    if (is_unicode_white_space(decoded->code_point)) return true;
    i += decoded->length;
  }
  return false;
}

std::size_t next_char_boundary(std::string_view text, std::size_t at) {
  while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
  return at < text.size() ? at : text.size();
}

}  // namespace sorv
