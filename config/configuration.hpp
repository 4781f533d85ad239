#pragma once
// The program's configuration and package information. Both are compiled in:
// the program reads no configuration file and takes no options.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_text.hpp"
#include "config/semantic_version.hpp"

namespace sorv {

inline constexpr std::string_view built_in_product_name = "SORV Office";
// Names the per-user folders of the program (application data, window state)
// and the single-instance guard, whatever the executable is called.
inline constexpr std::string_view built_in_identifier = "dev.sorv.office";
inline constexpr std::string_view built_in_version_text = "2.5.2";

// Settings that are absent hold an empty value (none, false or an empty list).
// Several of them only describe how the program is packaged; they are kept so
// that the record states the whole configuration.
struct Configuration {
  std::string product_name;                         // the display name
  std::optional<std::string> main_executable_name;  // none: the build name stays
  std::string version;                              // the package version's text
  std::string identifier;
  std::vector<std::string> start_windows;           // labels; window "main" is made in code
  std::optional<std::string> tray_icon;             // none: no notification-area icon
  std::optional<std::string> content_security_policy;  // none: pages get no policy injected
  bool freeze_script_prototype = false;
  bool inject_global_script_interface = false;      // pages use the bridge's own entry point
  bool offer_local_file_scheme = false;
  std::vector<std::pair<std::string, std::string>> extra_response_headers;
  std::optional<std::string> bridge_isolation;      // none: pages talk to the bridge directly
  std::vector<std::string> capabilities;            // none: they are compiled into the access table
  std::string front_end_folder;                     // embedded at build time, never read at run time
  std::optional<std::string> development_server;
  std::vector<std::string> bundle_icons;            // packaging only
  std::vector<std::string> external_executables;    // beside the program in its installation folder
  std::optional<std::string> web_engine_runtime_folder;  // none: the system's runtime
  std::vector<std::string> resource_files;
  // Plug-in key → that plug-in's settings block.
  std::map<std::string, Json, std::less<>> plugins;

  // The settings block of the plug-in, or nullptr when it has none.
  const Json* plugin_settings(std::string_view key) const;
};

Configuration built_in_configuration();

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Ends the process if the built-in version text does not parse.
PackageInfo built_in_package_info();

// The running version as the office page and the updater see it.
std::string app_version_text(const PackageInfo& package);

}  // namespace sorv
