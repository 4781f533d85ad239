/*
 * Launches the installer through the desktop's opener, then ends this process.
 */
#include "platform/updater/installer_hand_off.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/child_process.hpp"

namespace sorv::updater {

Status open_installer_and_exit(const std::filesystem::path& installer) {
  if (auto started = spawn_detached("xdg-open", {installer.string()}); !started) return started;
  // std::_Exit need not flush stdio buffers, so pending output is written first.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace sorv::updater
