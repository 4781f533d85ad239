#pragma once
// What the updater service works with: the publisher's key, the running
// version, the server's bounds and where it keeps a download.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "config/app_context.hpp"
#include "config/semantic_version.hpp"

namespace sorv::updater {

struct UpdaterSettings {
  std::string public_key;  // base64 of a minisign public-key file (two lines)
  bool require_signed_version = true;
  SemanticVersion running_version;
  std::string installer_kind = "nsis";  // recorded by packaging; "" means none recorded
  std::string user_agent = "sorv-office-updater/2.5.2";
  // The only authorities trusted for the update server's certificate, in
  // place of the system's; none: the system's.
  std::optional<std::filesystem::path> trusted_authorities;
  // A server that takes longer to connect, or sends nothing for longer,
  // fails the cycle instead of holding it.
  std::chrono::seconds connect_bound{30};
  std::chrono::seconds stall_bound{120};
  // Where a download's folder is made; empty: the system's temporary folder
  // (TMPDIR, else /tmp).
  std::filesystem::path temporary_root;
  // Bounds on what a server can make the updater keep: the manifest in
  // memory, the package on disk.
  std::uint64_t largest_manifest = std::uint64_t{8} << 20;
  std::uint64_t largest_package = std::uint64_t{1} << 30;
};

// The settings of this program's updater: the key start-up hands over, the
// package version and the `updater` block of the configuration; a test
// build's environment may add its authorities and bounds.
UpdaterSettings updater_settings_for(const AppContext& context, std::string public_key);

}  // namespace sorv::updater
