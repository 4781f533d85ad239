#pragma once
// Patterns for the addresses of remote pages, written as URL pattern text
// such as "http://127.0.0.1:*/*". What is supported is what origin rules
// need: a scheme, a host and a port, each literal or with `*` wildcards (a
// `*` matches any run of characters), a path with `*` wildcards, and
// optionally a query and a fragment the same way. Any other pattern syntax
// (named groups, regular expressions, modifiers, user names) is refused when
// the text is parsed, so a pattern never means less than it seems to say.
//
// Three rules widen a pattern where the text leaves a component open: no query or
// an empty one matches any query, the same for the fragment, and no path, an
// empty one or "/" matches any path. A pattern never looks at the user name
// or password of an address; neither is part of its origin.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/url.hpp"

namespace sorv {

class UrlPattern {
 public:
  static Result<UrlPattern> parse(std::string_view text);

  // An address without a port has the scheme's default one; a `*` port
  // matches it as it matches any other.
  bool matches(const Url& address) const;
  const std::string& text() const { return text_; }

 private:
  // The literal pieces between the `*` wildcards of one component; one piece
  // means no wildcard at all.
  struct Component {
    std::vector<std::string> pieces;
    bool matches(std::string_view value) const;
  };

  std::string text_;
  Component scheme_;
  Component host_;
  // None: any port. Empty: the scheme's default port only.
  std::optional<std::string> port_;
  // None for each: anything matches.
  std::optional<Component> path_;
  std::optional<Component> query_;
  std::optional<Component> fragment_;
};

}  // namespace sorv
