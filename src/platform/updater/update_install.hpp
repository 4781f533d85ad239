#pragma once
// The updater's single download-and-install operation: the package is
// fetched, verified and unpacked in a folder of its own, and the installer
// handed over to start.
#include <filesystem>
#include <functional>

#include "common/result.hpp"
#include "platform/platform.hpp"  // AvailableUpdate, DownloadProgress
#include "platform/updater/updater_settings.hpp"

namespace sorv::updater {

// Starts the installer. It may end the process; where it returns, it reports
// whether the installer now runs.
using InstallerHandOff = std::function<Status(const std::filesystem::path& installer)>;

// Every failure, the hand-off's included, removes the folder with all it
// holds; only a started installer keeps it.
Status download_and_install(const UpdaterSettings& settings, const AvailableUpdate& update,
                            const DownloadProgress& on_piece, const InstallerHandOff& hand_off);

}  // namespace sorv::updater
