#include "config/semantic_version.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace sorv {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool is_numeric(std::string_view identifier) {
  return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), is_digit);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

Result<std::uint64_t> parse_number(std::string_view digits, const char* name) {
  if (!is_numeric(digits)) return failure(std::string("the ") + name + " number is not a number");
  if (digits.size() > 1 && digits.front() == '0') {
    return failure(std::string("the ") + name + " number has a leading zero");
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) return failure(std::string("the ") + name + " number is too large");
  if (error != std::errc() || end != digits.data() + digits.size()) {
    return failure(std::string("the ") + name + " number is not a number");
  }
  return value;
}

// Leading zeros are refused in pre-release numbers (SemVer forbids them there)
// and allowed in build metadata (SemVer allows them there).
Result<std::vector<std::string>> parse_identifiers(std::string_view text, const char* name,
                                                   bool numbers_without_leading_zero) {
  std::vector<std::string> identifiers;
  for (auto identifier : split(text, '.')) {
    if (identifier.empty()) return failure(std::string("an empty ") + name + " identifier");
    if (!std::all_of(identifier.begin(), identifier.end(), is_identifier_char)) {
      return failure(std::string("a ") + name + " identifier with a character other than 0-9, A-Z, a-z and -");
    }
    if (numbers_without_leading_zero && is_numeric(identifier) && identifier.size() > 1 && identifier.front() == '0') {
      return failure(std::string("a numeric ") + name + " identifier with a leading zero");
    }
    identifiers.emplace_back(identifier);
  }
  return identifiers;
}

// Numeric identifiers are compared as numbers of any length, so that no
// identifier is too long to order. Build metadata may carry leading zeros
// ("01" and "1" have the same value); the text then decides, which keeps the
// order strict among versions that are not equal.
std::strong_ordering compare_numbers(std::string_view a, std::string_view b) {
  auto significant = [](std::string_view digits) {
    auto first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
  };
  auto value_a = significant(a);
  auto value_b = significant(b);
  if (auto order = value_a.size() <=> value_b.size(); order != 0) return order;
  if (auto order = value_a <=> value_b; order != 0) return order;
  return a <=> b;
}

// Numbers below alphanumeric identifiers; alphanumeric ones by their ASCII text.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const bool numeric_a = is_numeric(a);
  const bool numeric_b = is_numeric(b);
  if (numeric_a && numeric_b) return compare_numbers(a, b);
  if (numeric_a != numeric_b) return numeric_a ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

// Identifier by identifier; when one list is a prefix of the other, the
// longer one is higher.
std::strong_ordering compare_identifier_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end(),
                                                [](const std::string& x, const std::string& y) {
                                                  return compare_identifiers(x, y);
                                                });
}

std::string joined(const std::vector<std::string>& identifiers) {
  std::string text;
  for (const auto& identifier : identifiers) {
    if (!text.empty()) text += '.';
    text += identifier;
  }
  return text;
}

}  // namespace

std::string SemanticVersion::text() const {
  std::string text = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre_release.empty()) text += '-' + joined(pre_release);
  if (!build.empty()) text += '+' + joined(build);
  return text;
}

// Build metadata carries no precedence of its own, yet two releases that
// differ only in it must still be told apart by the updater. It is compared
// last, identifier by identifier like a pre-release part, and a version
// without build metadata is lower than the same version with some (the empty
// list is a prefix of every other list).
std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  // A pre-release comes before the release it leads to.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto order = compare_identifier_lists(a.pre_release, b.pre_release); order != 0) return order;
  return compare_identifier_lists(a.build, b.build);
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto fail = [](const std::string& reason) { return failure("not a semantic version: " + reason); };
  std::string_view build_text;
  bool has_build = false;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    build_text = text.substr(plus + 1);
    text = text.substr(0, plus);
    has_build = true;
  }
  // The numbers hold no "-", so the first one starts the pre-release part.
  std::string_view pre_release_text;
  bool has_pre_release = false;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    pre_release_text = text.substr(dash + 1);
    text = text.substr(0, dash);
    has_pre_release = true;
  }

  auto numbers = split(text, '.');
  if (numbers.size() != 3) return fail("it needs major.minor.patch");
  SemanticVersion version;
  const char* names[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = parse_number(numbers[i], names[i]);
    if (!number) return fail(number.error());
    *fields[i] = *number;
  }
  if (has_pre_release) {
    auto identifiers = parse_identifiers(pre_release_text, "pre-release", true);
    if (!identifiers) return fail(identifiers.error());
    version.pre_release = std::move(*identifiers);
  }
  if (has_build) {
    auto identifiers = parse_identifiers(build_text, "build", false);
    if (!identifiers) return fail(identifiers.error());
    version.build = std::move(*identifiers);
  }
  return version;
}

}  // namespace sorv
