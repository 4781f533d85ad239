// The updater service and the device's position, as the GTK platform offers
// them: both do their work off the event loop.
#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "platform/child_process.hpp"
#include "platform/geoclue/geoclue_position.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/updater/updater.hpp"

namespace sorv::gtk {

void GtkPlatform::start_updater(const std::string& public_key) {
  const AppContext& app_context = context();
  updater::UpdaterSettings settings;
  settings.public_key = public_key;
  settings.running_version = app_context.package.version;
  if (const Json* block = app_context.configuration.plugin_settings("updater")) {
    auto require = block->find("requireSignedVersion");
    if (require != block->end() && require->is_boolean()) settings.require_signed_version = require->get<bool>();
  }
  updater_settings_ = std::move(settings);
}

Result<std::optional<AvailableUpdate>> GtkPlatform::check_for_update(const Url& endpoint) {
  if (!updater_settings_) return failure("the updater is not registered");
  return updater::check_for_update(*updater_settings_, endpoint);
}

Status GtkPlatform::download_and_install(const AvailableUpdate& update, DownloadProgress on_piece) {
  if (!updater_settings_) return failure("the updater is not registered");
  auto package = updater::download_verified(*updater_settings_, update, on_piece);
  if (!package) return failure(package.error());
  gchar* folder = g_dir_make_tmp("sorv-update-XXXXXX", nullptr);
  if (folder == nullptr) return failure("cannot make a folder for the update");
  auto installer = updater::installer_from_package(*package, folder);
  g_free(folder);
  if (!installer) return failure(installer.error());
  if (auto started = spawn_detached("xdg-open", {installer->string()}); !started) return started;
  // The installer takes over from here; the engine ends when its input closes with this process.
  std::fflush(nullptr);
  std::_Exit(0);
}

std::expected<GeoPosition, GeoFailure> GtkPlatform::read_device_position() {
  return read_geoclue_position(context().identifier);
}

}  // namespace sorv::gtk
