#pragma once
// The update server's manifest: the announced release and where each
// platform's package and signature are.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.hpp"
#include "common/result.hpp"
#include "config/semantic_version.hpp"

namespace sorv::updater {

struct PlatformEntry {
  std::string url;  // absolute URL, serialised
  std::string signature;
};

struct UpdateManifest {
  SemanticVersion version;
  std::optional<std::string> notes;
  // Packages per platform key; when the manifest lists none, `everywhere`
  // serves every platform.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> everywhere;
};

// Reads and checks every field the updater relies on; other keys are ignored.
Result<UpdateManifest> parse_update_manifest(const Json& json);

// The platform keys to look for, most specific first: with the installer
// kind that packaging recorded, then without it.
std::vector<std::string> platform_keys(std::string_view installer_kind);

// The package for the first key that has an entry.
Result<PlatformEntry> choose_platform_entry(const UpdateManifest& manifest, const std::vector<std::string>& keys);

}  // namespace sorv::updater
