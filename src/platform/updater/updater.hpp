#pragma once
// The updater service: asks the update server for a newer release, downloads
// its package, verifies it against the release signature and hands back the
// installer to start.
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "common/url.hpp"
#include "config/semantic_version.hpp"
#include "platform/platform.hpp"  // AvailableUpdate, DownloadProgress

namespace sorv::updater {

struct UpdaterSettings {
  std::string public_key;  // base64 of a minisign public-key file (two lines)
  bool require_signed_version = true;
  SemanticVersion running_version;
  std::string installer_kind = "nsis";  // recorded by packaging; "" means none recorded
  std::string user_agent = "sorv-office-updater/2.5.2";
  std::optional<std::filesystem::path> certificate_authorities;  // extra CA file (tests); none: the system's
};

// The manifest exchange: none when there is no newer release.
Result<std::optional<AvailableUpdate>> check_for_update(const UpdaterSettings& settings, const Url& endpoint);

// The package, each piece reported to on_piece before it is kept, verified
// against the signature and the announced version.
Result<std::string> download_verified(const UpdaterSettings& settings, const AvailableUpdate& update,
                                      const DownloadProgress& on_piece);

// The installer to start from a verified package (ZIP unpacked into folder,
// or the package itself written there); "invalid updater binary format" for
// anything else.
Result<std::filesystem::path> installer_from_package(const std::string& package, const std::filesystem::path& folder);

}  // namespace sorv::updater
