#pragma once
// Release versions as servers and signers write them.
#include <string_view>

namespace sorv::updater {

// The version text without the leading "v"s that release tags often carry.
inline std::string_view without_leading_v(std::string_view version) {
  const auto first = version.find_first_not_of('v');
  return first == std::string_view::npos ? std::string_view() : version.substr(first);
}

}  // namespace sorv::updater
