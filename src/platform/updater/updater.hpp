#pragma once
// The updater service: asks the update server for a newer release, downloads
// its package, verifies it against the release signature and hands back the
// installer to start.
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "common/url.hpp"
#include "platform/platform.hpp"  // AvailableUpdate, DownloadProgress
#include "platform/updater/updater_settings.hpp"

namespace sorv::updater {

// The manifest exchange: none when there is no newer release.
Result<std::optional<AvailableUpdate>> check_for_update(const UpdaterSettings& settings, const Url& endpoint);

// Downloads the package into folder as it arrives, each piece reported to
// on_piece before it is written, then verifies the file against the signature
// and the announced version. Gives the package file; a package that fails is
// removed again.
Result<std::filesystem::path> download_verified(const UpdaterSettings& settings, const AvailableUpdate& update,
                                                const DownloadProgress& on_piece, const std::filesystem::path& folder);

// The installer to start from a verified package file, which is used up: a
// ZIP's installer is unpacked into folder and the archive removed; an
// installer program or MSI package is moved there (folder must be on the same
// file system). "invalid updater binary format" for any other package.
Result<std::filesystem::path> installer_from_package(const std::filesystem::path& package,
                                                     const std::filesystem::path& folder);

}  // namespace sorv::updater
