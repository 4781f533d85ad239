#pragma once
// The address of the manifest request: the configured endpoint with its
// placeholders filled in for this program.
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/url.hpp"
#include "config/semantic_version.hpp"

namespace sorv::updater {

struct EndpointValues {
  SemanticVersion current_version;
  std::string installer_kind;  // "" when packaging recorded none
};

// Replaces every "{{current_version}}", "{{target}}", "{{arch}}" and
// "{{bundle_type}}" in text, the percent-encoded forms first (the URL parser
// escapes braces in a path, but not in a query).
std::string substitute_endpoint_template(std::string_view text, const EndpointValues& values);

// The endpoint after substitution, parsed again. Only https endpoints are
// accepted: the manifest is trusted for the package address and version.
Result<Url> manifest_address(const Url& endpoint, const EndpointValues& values);

}  // namespace sorv::updater
