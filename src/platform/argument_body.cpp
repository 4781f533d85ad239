#include "platform/argument_body.hpp"

#include <optional>

namespace sorv {

namespace {

constexpr std::string_view replacement_escape = "\\uFFFD";

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// The code unit of a \uXXXX escape that starts at text[at], if one does.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    auto digit = hex_digit(text[i]);
    if (!digit) return std::nullopt;
    unit = unit * 16 + *digit;
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text with every escape of an unpaired surrogate replaced, or none when
// it has none, which is every ordinary call.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
  std::string repaired;
  std::size_t copied = 0;  // text before this is in repaired already
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    auto unit = escaped_unit(text, i);
    if (!unit) {
      ++i;  // the escaped character, whatever it is, is no quotation mark
      continue;
    }
    if (is_high_surrogate(*unit)) {
      if (auto next = escaped_unit(text, i + 6); next && is_low_surrogate(*next)) {
        i += 11;  // a whole pair: two escapes of six characters
        continue;
      }
    } else if (!is_low_surrogate(*unit)) {
      i += 5;  // any other character's escape
      continue;
    }
    repaired.append(text.substr(copied, i - copied)).append(replacement_escape);
    copied = i + 6;
    i += 5;
  }
  if (copied == 0) return std::nullopt;
  repaired.append(text.substr(copied));
  return repaired;
}

}  // namespace

std::string arguments_too_large_text(std::string_view command) {
  return "the arguments of command " + std::string(command) + " are larger than " +
         std::to_string(argument_body_limit >> 10) + " KiB";
}

Result<nlohmann::json> decode_argument_body(std::string_view body, std::string_view command) {
  if (body.size() > argument_body_limit) return failure(arguments_too_large_text(command));
  const auto repaired = without_lone_surrogates(body);
  nlohmann::json arguments = nlohmann::json::parse(repaired ? std::string_view(*repaired) : body, nullptr, false);
  if (arguments.is_discarded() || !arguments.is_object()) {
    return failure("the arguments of command " + std::string(command) + " are not a JSON object");
  }
  return arguments;
}

}  // namespace sorv
