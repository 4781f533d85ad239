#pragma once
// How this desktop starts an installer: it hands the file to the desktop's
// opener, and the program makes way for the installer.
#include <filesystem>

#include "common/result.hpp"

namespace sorv::updater {

// Starts `xdg-open installer` (found on PATH, not waited for) and ends the
// process with exit code 0 without the exit sequence: the engine ends when
// its input closes with this process. Returns only when xdg-open could not
// start, with the reason.
Status open_installer_and_exit(const std::filesystem::path& installer);

}  // namespace sorv::updater
