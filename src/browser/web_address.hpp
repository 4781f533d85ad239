#pragma once
// The browser panel's two address rules: which schemes a tab or popup may
// navigate to, and how text from the page becomes a web address.
#include <optional>
#include <string_view>

#include "common/url.hpp"

namespace sorv {

// http, https, blob, data and about: what a page may show inside the panel.
// Everything else (file, mailto, custom schemes) stays out, and is not handed
// to another program either.
bool is_web_scheme(const Url& url);

// Text typed or sent by the page as an http or https address: trimmed, with
// "http://" put in front of loopback names and "https://" in front of other
// text without "://". None for text with white space inside, text that does
// not parse, and other schemes.
std::optional<Url> normalize_web_address(std::string_view text);

// The empty page that a tab without an address, and every popup, starts on.
Url about_blank();

}  // namespace sorv
