#pragma once
// The application context: built once at start-up and read-only afterwards.
#include <string>

#include "config/assets.hpp"

namespace sorv {

struct AppContext {
  std::string product_name = "SORV Office";
  std::string identifier = "dev.sorv.office";
  AssetTable assets;
};

}  // namespace sorv
