/*
 * Fills the configuration and package records from compiled-in constants. Both builders return a
 * fresh record on each call, and both take the version from `built_in_version_text`, so the two
 * agree on it.
 */
#include "config/configuration.hpp"

#include "common/fatal.hpp"

namespace sorv {

// The pointer leads into `plugins` and is valid only while this configuration and that entry
// exist.
const Json* Configuration::plugin_settings(std::string_view key) const {
  auto found = plugins.find(key);
  return found == plugins.end() ? nullptr : &found->second;
}

Configuration built_in_configuration() {
  Configuration configuration;
  configuration.product_name = std::string(built_in_product_name);
  configuration.version = std::string(built_in_version_text);
  configuration.identifier = std::string(built_in_identifier);
  configuration.front_end_folder = "../splash";
  configuration.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                "icons/icon.ico"};
  configuration.external_executables = {"binaries/sorv-node"};

  // The updater's key is the one given to the updater service at start-up,
  // so its block leaves the key empty.
  Json updater = Json::object();
  updater["pubkey"] = "";
  updater["requireSignedVersion"] = true;
  // The name under which `plugin_settings` finds this block.
  configuration.plugins.emplace("updater", std::move(updater));
  return configuration;
}

PackageInfo built_in_package_info() {
  auto version = parse_semantic_version(built_in_version_text);
  // The text is a constant, so a failure here would recur at every start; ending the program
  // exposes a mistyped version at once.
  if (!version) fatal("the built-in package version does not parse: " + version.error());
  return PackageInfo{
      .name = "SORV Office",
      .version = std::move(*version),
      .authors = "",
      .description = "SORV Office: the virtual office as a desktop app",
      .package_name = "sorv-office",
  };
}

// The text is formed from the parsed version, not copied from the configuration.
std::string app_version_text(const PackageInfo& package) { return package.version.text(); }

}  // namespace sorv
