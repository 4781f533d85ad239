/*
 * Takes an update from download to started installer inside one temporary folder, with each step's
 * path feeding the next. The folder object lives until the function returns and removes the folder
 * on every failure after its creation, so keep() may be called only once hand_off has reported
 * success.
 */
#include "platform/updater/update_install.hpp"

#include <system_error>

#include "platform/updater/temporary_folder.hpp"
#include "platform/updater/updater.hpp"

namespace sorv::updater {

namespace {

constexpr std::string_view folder_prefix = "sorv-update-";

Result<std::filesystem::path> temporary_root(const UpdaterSettings& settings) {
  // A root given in the settings takes precedence; the system's temporary folder is looked up only
  // without one.
  if (!settings.temporary_root.empty()) return settings.temporary_root;
  std::error_code error;
  auto root = std::filesystem::temp_directory_path(error);
  if (error) return failure("cannot find the temporary folder for the update: " + error.message());
  return root;
}

}  // namespace

Status download_and_install(const UpdaterSettings& settings, const AvailableUpdate& update,
                            const DownloadProgress& on_piece, const InstallerHandOff& hand_off) {
  std::filesystem::path root;
  SORV_TRY_ASSIGN(root, temporary_root(settings));
  auto folder = TemporaryFolder::create(root, folder_prefix);
  if (!folder) return failure(folder.error());

  std::filesystem::path package;
  SORV_TRY_ASSIGN(package, download_verified(settings, update, on_piece, folder->path()));
  // The installer gets a folder to itself, so that no name inside the
  // package can meet the package's own file.
  const std::filesystem::path installer_folder = folder->path() / "installer";
  std::error_code error;
  if (!std::filesystem::create_directory(installer_folder, error)) {
    return failure("cannot make a folder for the installer: " + error.message());
  }
  std::filesystem::path installer;
  SORV_TRY_ASSIGN(installer, installer_from_package(package, installer_folder));
  // If hand_off ends the process, this call never returns and the folder's destructor does not
  // run, so the installer's files stay in place in that case too.
  if (auto started = hand_off(installer); !started) return started;
  folder->keep();
  return {};
}

}  // namespace sorv::updater
