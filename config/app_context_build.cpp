#include "config/app_context_build.hpp"

namespace sorv {

AppContext build_app_context(AssetTable assets) {
  AppContext context;
  context.assets = std::move(assets);
  return context;
}

}  // namespace sorv
