// The updater service and the device's position, as the GTK platform offers
// them: both do their work off the event loop.
#include "platform/geoclue/geoclue_position.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/updater/installer_hand_off.hpp"
#include "platform/updater/update_install.hpp"
#include "platform/updater/updater.hpp"

namespace sorv::gtk {

void GtkPlatform::start_updater(const std::string& public_key) {
  updater_settings_ = updater::updater_settings_for(context(), public_key);
}

Result<std::optional<AvailableUpdate>> GtkPlatform::check_for_update(const Url& endpoint) {
  if (!updater_settings_) return failure("the updater is not registered");
  return updater::check_for_update(*updater_settings_, endpoint);
}

Status GtkPlatform::download_and_install(const AvailableUpdate& update, DownloadProgress on_piece) {
  if (!updater_settings_) return failure("the updater is not registered");
  return updater::download_and_install(*updater_settings_, update, on_piece, updater::open_installer_and_exit);
}

std::expected<GeoPosition, GeoFailure> GtkPlatform::read_device_position() {
  return read_geoclue_position(context().identifier);
}

}  // namespace sorv::gtk
