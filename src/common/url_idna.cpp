// Domain to ASCII: UTS #46 processing (non-transitional, no hyphen checks,
// joiner and bidi checks on, STD3 rules and DNS length checks off) through
// libidn2, with the parts that libidn2 does differently handled here:
//  - an all-ASCII domain is only lower-cased, as URLs need it;
//  - labels are handed to libidn2 one at a time, so that ASCII labels keep
//    their hyphens and their length (libidn2 would check both);
//  - hyphens in a non-ASCII label are passed through a stand-in character;
//  - U+1E9E maps to U+00DF, as current Unicode has it (libidn2's table says "ss").
#include <idn2.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "common/url.hpp"

namespace sorv {

namespace {

constexpr int idna_flags = IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT;

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void append_lowercase(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out += text;
  for (std::size_t i = start; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
}

bool is_forbidden_domain_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte == 0x7F) return true;
  switch (c) {
    case '#': case '%': case '/': case ':': case '<': case '>': case '?': case '@': case '[':
    case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

struct IdnaText {
  int status = IDN2_OK;
  std::string text;
};

IdnaText run_idn2(const std::string& label) {
  char* raw = nullptr;
  IdnaText result;
  result.status = idn2_to_ascii_8z(label.c_str(), &raw, idna_flags);
  const std::unique_ptr<char, decltype(&idn2_free)> owned(raw, &idn2_free);
  if (result.status == IDN2_OK && raw != nullptr) result.text = raw;
  return result;
}

// libidn2 refuses hyphens at the ends of a label and in its third and fourth
// place. Punycode copies a label's ASCII characters in order in front of the
// last "-" and encodes the others by position only, so a digit or letter that
// the label does not contain can stand in for each hyphen and be swapped back
// afterwards.
IdnaText run_idn2_keeping_hyphens(const std::string& label) {
  constexpr std::string_view candidates = "0123456789abcdefghijklmnopqrstuvwxyz";
  const auto in_label = [&label](char candidate) {
    for (char c : label) {
      if (ascii_lower(c) == candidate) return true;
    }
    return false;
  };
  std::size_t pick = 0;
  while (pick < candidates.size() && in_label(candidates[pick])) ++pick;
  if (pick == candidates.size()) return {IDN2_HYPHEN_STARTEND, {}};
  const char stand_in = candidates[pick];
  std::string substituted = label;
  std::size_t hyphens = 0;
  for (char& c : substituted) {
    if (c == '-') {
      c = stand_in;
      ++hyphens;
    }
  }
  IdnaText result = run_idn2(substituted);
  if (result.status != IDN2_OK) return result;
  std::size_t basic_begin = 0;
  std::size_t basic_end = result.text.size();
  if (result.text.starts_with("xn--")) {
    basic_begin = 4;
    const std::size_t delimiter = result.text.rfind('-');
    basic_end = delimiter < basic_begin ? basic_begin : delimiter;
  }
  std::size_t restored = 0;
  for (std::size_t i = basic_begin; i < basic_end; ++i) {
    if (result.text[i] == stand_in) {
      result.text[i] = '-';
      ++restored;
    }
  }
  // Mapping may have turned other characters into the stand-in; then
  // the hyphens can no longer be told apart.
  if (restored != hyphens) return {IDN2_HYPHEN_STARTEND, {}};
  return result;
}

// A non-ASCII label in its ASCII form.
IdnaText unicode_label_to_ascii(const std::string& label) {
  IdnaText result = run_idn2(label);
  if (result.status == IDN2_2HYPHEN || result.status == IDN2_HYPHEN_STARTEND) result = run_idn2_keeping_hyphens(label);
  return result;
}

// A label in Punycode form must decode to a valid label, which is the case
// exactly when the decoded label converts back to the same text.
bool is_valid_punycode_label(const std::string& label) {
  char* raw = nullptr;
  const int status = idn2_to_unicode_8z8z(label.c_str(), &raw, 0);
  const std::unique_ptr<char, decltype(&idn2_free)> owned(raw, &idn2_free);
  if (status != IDN2_OK || raw == nullptr || *raw == '\0') return false;
  const IdnaText again = unicode_label_to_ascii(raw);
  return again.status == IDN2_OK && again.text == label;
}

Status append_label(std::string& out, std::string_view label) {
  if (label.empty()) return {};
  if (is_ascii(label)) {
    const std::size_t start = out.size();
    append_lowercase(out, label);
    if (std::string_view(out).substr(start).starts_with("xn--") && !is_valid_punycode_label(out.substr(start))) {
      return failure("invalid international domain name");
    }
    return {};
  }
  const IdnaText result = unicode_label_to_ascii(std::string(label));
  if (result.status != IDN2_OK) return failure("invalid international domain name");
  out += result.text;
  return {};
}

// The separators that UTS #46 maps to ".": full stop, ideographic, fullwidth
// and halfwidth ideographic full stop.
std::size_t separator_length(std::string_view text, std::size_t at) {
  if (text[at] == '.') return 1;
  const std::string_view rest = text.substr(at);
  for (std::string_view wide_stop : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
    if (rest.starts_with(wide_stop)) return wide_stop.size();
  }
  return 0;
}

std::string with_capital_sharp_s_mapped(std::string_view domain) {
  constexpr std::string_view capital_sharp_s = "\xE1\xBA\x9E";
  std::string out(domain);
  for (std::size_t at = out.find(capital_sharp_s); at != std::string::npos; at = out.find(capital_sharp_s, at)) {
    out.replace(at, capital_sharp_s.size(), "\xC3\x9F");
  }
  return out;
}

Result<std::string> international_to_ascii(std::string_view domain) {
  // libidn2 reads C strings: a NUL would cut the domain short instead of failing it.
  if (domain.find('\0') != std::string_view::npos) return failure("invalid domain character");
  const std::string text = with_capital_sharp_s_mapped(domain);
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t label_start = 0;
  for (std::size_t i = 0; i <= text.size();) {
    const std::size_t separator = i == text.size() ? 1 : separator_length(text, i);
    if (separator == 0) {
      ++i;
      continue;
    }
    if (auto appended = append_label(out, std::string_view(text).substr(label_start, i - label_start)); !appended) {
      return std::unexpected(std::move(appended.error()));
    }
    if (i < text.size()) out += '.';
    i += separator;
    label_start = i;
  }
  return out;
}

bool is_ldh(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The strict form adds the STD3 character rules and the DNS length limits.
Status check_strict(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  if (domain.empty() || domain.size() > 253) return failure("invalid international domain name");
  std::size_t label_length = 0;
  for (char c : domain) {
    if (c == '.') {
      if (label_length == 0) return failure("invalid international domain name");
      label_length = 0;
    } else if (!is_ldh(c) || ++label_length > 63) {
      return failure("invalid international domain name");
    }
  }
  if (label_length == 0) return failure("invalid international domain name");
  return {};
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string ascii;
  if (is_ascii(domain) && !be_strict) {
    ascii.reserve(domain.size());
    append_lowercase(ascii, domain);
  } else {
    auto converted = international_to_ascii(domain);
    if (!converted) return converted;
    ascii = std::move(*converted);
  }
  if (ascii.empty()) return failure("empty host");
  for (char c : ascii) {
    if (is_forbidden_domain_char(c)) return failure("invalid domain character");
  }
  if (be_strict) {
    if (auto strict = check_strict(ascii); !strict) return std::unexpected(std::move(strict.error()));
  }
  return ascii;
}

}  // namespace sorv
