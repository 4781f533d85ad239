/*
 * Builds the updater's settings in layers: struct defaults first, then the key and package
 * version, then the configuration block, and last the test seam, whose set values win.
 */
#include "platform/updater/updater_settings.hpp"

#include <utility>

#include "config/update_test_seam.hpp"

namespace sorv::updater {

UpdaterSettings updater_settings_for(const AppContext& context, std::string public_key) {
  UpdaterSettings settings;
  settings.public_key = std::move(public_key);
  settings.running_version = context.package.version;
  if (const Json* block = context.configuration.plugin_settings("updater")) {
    auto require = block->find("requireSignedVersion");
    // A missing or non-boolean value, such as the string "false", leaves the default of true.
    if (require != block->end() && require->is_boolean()) settings.require_signed_version = require->get<bool>();
  }
  const UpdateTestSeam& seam = update_test_seam();
  if (seam.trusted_authorities) settings.trusted_authorities = seam.trusted_authorities;
  if (seam.connect_bound) settings.connect_bound = *seam.connect_bound;
  if (seam.stall_bound) settings.stall_bound = *seam.stall_bound;
  return settings;
}

}  // namespace sorv::updater
