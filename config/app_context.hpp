#pragma once
// The application context: built once at start-up and read-only afterwards.
#include <memory>
#include <optional>
#include <string>

#include "config/acl_capabilities.hpp"
#include "config/assets.hpp"
#include "config/configuration.hpp"
#include "config/rgba_image.hpp"

namespace sorv {

// Default-constructed, a context already holds the built-in configuration and
// package information (though no icon and no assets), so that code run
// without the start-up sequence, as under test, sees the program's own values.
struct AppContext {
  Configuration configuration = built_in_configuration();
  PackageInfo package = built_in_package_info();
  std::optional<RgbaImage> default_window_icon;  // none when the icon could not be loaded
  AssetTable assets;
  // What the command bridge admits; none (nothing is admitted) until built.
  std::shared_ptr<const acl::AccessControl> access_control;
  // The configuration's names, kept beside it for the platform; building the
  // context copies them from the configuration.
  std::string product_name{built_in_product_name};
  std::string identifier{built_in_identifier};
};

}  // namespace sorv
