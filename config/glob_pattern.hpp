#pragma once
// Shell-style wildcard patterns for web-view and window labels: `*` matches
// any run of characters, `?` one character, `[...]` one character of a set
// (`[!...]` or `[^...]` one outside it, `a-z` a range), and `\` takes the
// next character literally. A pattern matches only the whole label. Labels
// are ASCII, so the matcher works on bytes.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace sorv {

class GlobPattern {
 public:
  // Fails on a `[` without its `]` and on a trailing `\`.
  static Result<GlobPattern> parse(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  struct Token {
    enum class Kind { literal, any_one, any_run, set } kind;
    char literal = 0;
    bool negated = false;
    // Inclusive byte ranges; a single character is a range of one.
    std::vector<std::pair<unsigned char, unsigned char>> ranges;
  };

  static bool token_matches(const Token& token, char c);

  std::string text_;
  // Set when the pattern has no wildcard: matching is then one comparison.
  bool is_literal_ = true;
  std::string literal_;
  std::vector<Token> tokens_;
};

}  // namespace sorv
