#pragma once
// The release version that a signature's trusted comment names, checked
// against the version the update endpoint announced. Without this check a
// tampered manifest could pass off an older, validly signed package as a
// newer release.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace sorv::updater {

// The value of the first tab-separated "version:" field; none without one.
std::optional<std::string> signed_version_of(std::string_view trusted_comment);

Status check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
                            bool require_signed_version);

}  // namespace sorv::updater
