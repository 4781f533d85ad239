/*
 * Fills the placeholders of an update endpoint with version, platform, architecture and installer
 * kind, then parses the result as a URL. manifest_address refuses an endpoint that is not https
 * before it substitutes. Substitution works on plain text, so the later parse decides whether the
 * outcome is a URL.
 */
#include "platform/updater/endpoint_template.hpp"

#include <array>
#include <utility>

namespace sorv::updater {

namespace {

constexpr std::string_view target = "windows";
constexpr std::string_view arch = "x86_64";

// "+" would read as a space in a query; controls and non-ASCII bytes are no
// URL characters at all.
std::string encoded_version(const SemanticVersion& version) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string out;
  for (char c : version.text()) {
    // Unsigned, so that the shift below gives an index from 0 to 15: "+" is 0x2B and becomes
    // "%2B".
    const auto byte = static_cast<unsigned char>(c);
    if (c == '+' || byte < 0x20 || byte >= 0x7F) {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes behind the inserted value, so a value holding its own placeholder cannot
  // loop forever.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string substitute_endpoint_template(std::string_view text, const EndpointValues& values) {
  const std::string version = encoded_version(values.current_version);
  // Both branches are views; mixing a literal with the string would create a temporary and leave
  // bundle_type dangling.
  const std::string_view bundle_type =
      values.installer_kind.empty() ? std::string_view("unknown") : std::string_view(values.installer_kind);
  const std::array<std::pair<std::string_view, std::string_view>, 8> replacements = {{
      {"%7B%7Bcurrent_version%7D%7D", version},
      {"%7B%7Btarget%7D%7D", target},
      {"%7B%7Barch%7D%7D", arch},
      {"%7B%7Bbundle_type%7D%7D", bundle_type},
      {"{{current_version}}", version},
      {"{{target}}", target},
      {"{{arch}}", arch},
      {"{{bundle_type}}", bundle_type},
  }};
  std::string out(text);
  for (const auto& [placeholder, value] : replacements) replace_all(out, placeholder, value);
  return out;
}

Result<Url> manifest_address(const Url& endpoint, const EndpointValues& values) {
  if (endpoint.scheme() != "https") {
    return failure("The configured updater endpoint must use a secure protocol like `https`.");
  }
  return parse_url(substitute_endpoint_template(endpoint.text(), values));
}

}  // namespace sorv::updater
