#include "config/app_context_build.hpp"

namespace sorv {

AppContext build_app_context(AssetTable assets, const DefaultWindowIconLoader& load_default_window_icon) {
  AppContext context;
  context.configuration = built_in_configuration();
  context.product_name = context.configuration.product_name;
  context.identifier = context.configuration.identifier;

  context.assets = std::move(assets);

  // A missing icon is not worth a message: the window simply has none.
  if (load_default_window_icon) {
    if (auto icon = load_default_window_icon(); icon && is_well_formed(*icon)) {
      context.default_window_icon = std::move(*icon);
    }
  }

  context.package = built_in_package_info();
  context.access_control = std::make_shared<const acl::AccessControl>(acl::build_access_control());
  return context;
}

}  // namespace sorv
