/*
 * Finds the version named in a trusted comment and compares it with the announced one. Both texts
 * go through without_leading_v first, and are then compared as semantic versions if both parse, or
 * as plain text if not. A comment that names no version passes unless the caller requires one.
 */
#include "platform/updater/signed_version.hpp"

#include "config/semantic_version.hpp"
#include "platform/updater/version_text.hpp"

namespace sorv::updater {

namespace {

constexpr std::string_view version_prefix = "version:";

bool same_version(std::string_view signed_text, std::string_view announced_text) {
  auto signed_version = parse_semantic_version(signed_text);
  auto announced = parse_semantic_version(announced_text);
  if (signed_version && announced) return *signed_version == *announced;
  // Reached when at least one side is not a semantic version; only identical text matches then.
  return signed_text == announced_text;
}

}  // namespace

std::optional<std::string> signed_version_of(std::string_view trusted_comment) {
  for (;;) {
    const auto tab = trusted_comment.find('\t');
    const auto field = trusted_comment.substr(0, tab);
    if (field.starts_with(version_prefix)) return std::string(field.substr(version_prefix.size()));
    if (tab == std::string_view::npos) return std::nullopt;
    // Drops the field just examined together with its tab. For "file:a", a tab and
    // "version:1.2.0", the first pass removes "file:a" and the second returns "1.2.0".
    trusted_comment.remove_prefix(tab + 1);
  }
}

Status check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
                            bool require_signed_version) {
  const auto signed_text = signed_version_of(trusted_comment);
  if (!signed_text) {
    if (!require_signed_version) return {};
    return failure(
        "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
        "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`.");
  }
  const auto signed_version = without_leading_v(*signed_text);
  const auto announced = without_leading_v(announced_version);
  if (same_version(signed_version, announced)) return {};
  return failure("The update was signed for version " + std::string(signed_version) +
                 " but the update endpoint announced version " + std::string(announced) +
                 ". The endpoint response may have been tampered with to force installing a different release.");
}

}  // namespace sorv::updater
