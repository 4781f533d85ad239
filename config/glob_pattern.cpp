/*
 * Parses label patterns into tokens and matches labels against them, byte by byte. `parse` rejects
 * malformed patterns, so `matches` cannot fail; a pattern without wildcards skips the tokens and
 * is compared as plain text.
 */
#include "config/glob_pattern.hpp"

#include <cstddef>

namespace sorv {

Result<GlobPattern> GlobPattern::parse(std::string_view text) {
  GlobPattern pattern;
  pattern.text_ = std::string(text);
  std::size_t i = 0;
  // Takes one character, resolving a backslash escape, so "\*" yields a plain star. Callers make
  // sure that `i` is inside the text.
  auto take_literal = [&]() -> Result<char> {
    if (text[i] != '\\') return text[i++];
    if (i + 1 == text.size()) return failure("label pattern ends in an escape");
    i += 2;
    return text[i - 1];
  };
  while (i < text.size()) {
    Token token{.kind = Token::Kind::literal};
    if (text[i] == '*') {
      token.kind = Token::Kind::any_run;
      ++i;
    } else if (text[i] == '?') {
      token.kind = Token::Kind::any_one;
      ++i;
    } else if (text[i] == '[') {
      token.kind = Token::Kind::set;
      ++i;
      if (i < text.size() && (text[i] == '!' || text[i] == '^')) {
        token.negated = true;
        ++i;
      }
      // A `]` straight after the opening bracket is a member, not the end.
      bool first = true;
      while (i < text.size() && (text[i] != ']' || first)) {
        first = false;
        auto low = take_literal();
        if (!low) return std::unexpected(low.error());
        unsigned char high = static_cast<unsigned char>(*low);
        // A hyphen makes a range only with a member after it; in "[a-]" it is a member itself.
        if (i + 1 < text.size() && text[i] == '-' && text[i + 1] != ']') {
          ++i;
          auto last = take_literal();
          if (!last) return std::unexpected(last.error());
          high = static_cast<unsigned char>(*last);
          if (high < static_cast<unsigned char>(*low)) return failure("label pattern has a backward range");
        }
        // A single character is stored as a range from itself to itself. Bounds are unsigned so
        // that bytes above 127 sort after ASCII.
        token.ranges.emplace_back(static_cast<unsigned char>(*low), high);
      }
      // Also reached for "[]", whose only closing bracket was taken as a member.
      if (i == text.size()) return failure("label pattern has an unclosed bracket");
      ++i;
    } else {
      auto literal = take_literal();
      if (!literal) return std::unexpected(literal.error());
      token.literal = *literal;
      pattern.literal_ += *literal;
    }
    if (token.kind != Token::Kind::literal) pattern.is_literal_ = false;
    pattern.tokens_.push_back(std::move(token));
  }
  // For "a*b" the text gathered so far is "ab", which stands for nothing once there is a wildcard.
  if (!pattern.is_literal_) pattern.literal_.clear();
  return pattern;
}

bool GlobPattern::token_matches(const Token& token, char c) {
  switch (token.kind) {
    case Token::Kind::literal:
      return token.literal == c;
    case Token::Kind::any_one:
      return true;
    case Token::Kind::set: {
      const auto byte = static_cast<unsigned char>(c);
      bool member = false;
      for (const auto& [low, high] : token.ranges) {
        if (byte >= low && byte <= high) member = true;
      }
      // Inverts the answer for a negated set: "[!a]" accepts "b" because it is not a member.
      return member != token.negated;
    }
    // `matches` handles stars before it calls this function.
    case Token::Kind::any_run:
      break;
  }
  return false;
}

bool GlobPattern::matches(std::string_view label) const {
  if (is_literal_) return label == literal_;
  // Greedy walk that, on a mismatch, lets the latest `*` swallow one more
  // character; earlier stars never need revisiting.
  const std::size_t count = tokens_.size();
  constexpr std::size_t no_star = static_cast<std::size_t>(-1);
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star_token = no_star;
  std::size_t star_text = 0;
  while (t < label.size()) {
    if (p < count && tokens_[p].kind == Token::Kind::any_run) {
      star_token = p++;
      star_text = t;
    } else if (p < count && token_matches(tokens_[p], label[t])) {
      ++p;
      ++t;
    } else if (star_token != no_star) {
      // With "a*bc" and "abbc", "c" fails at the second "b"; the star then takes the first "b",
      // and "bc" matches the rest.
      p = star_token + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < count && tokens_[p].kind == Token::Kind::any_run) ++p;
  // The label is used up, so leftover tokens other than stars mean no match; "*" accepts an empty
  // label and "?" does not.
  return p == count;
}

}  // namespace sorv
