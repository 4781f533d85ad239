#pragma once
// Small text helpers shared by the subsystems.
#include <string>
#include <string_view>

namespace sorv {

// Decodes bytes as UTF-8, replacing each invalid sequence with U+FFFD the way
// the WHATWG decoder does (maximal subparts).
std::string utf8_lossy(std::string_view bytes);

// Whether bytes are valid UTF-8 as they stand (then utf8_lossy changes nothing).
bool is_valid_utf8(std::string_view bytes);

// Whether code point c has the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// Removes characters with the White_Space property from both ends of UTF-8 text.
std::string_view trim_unicode_white_space(std::string_view text);

// Whether any character of the UTF-8 text has the White_Space property.
bool contains_unicode_white_space(std::string_view text);

// The first offset at or after `at` where a UTF-8 character starts (the
// text's size when none does): a cut there never splits a character.
std::size_t next_char_boundary(std::string_view text, std::size_t at);

}  // namespace sorv
