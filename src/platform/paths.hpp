#pragma once
// The folders the program finds itself and its user's data in.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace sorv {

// The folder of the running executable; the engine and its runtime lie there.
Result<std::filesystem::path> executable_folder();

// $HOME.
Result<std::filesystem::path> user_home_folder();

// $XDG_DATA_HOME (default ~/.local/share) joined with the identifier.
Result<std::filesystem::path> user_data_folder(std::string_view identifier);

// $XDG_CONFIG_HOME (default ~/.config) joined with the identifier.
Result<std::filesystem::path> user_config_folder(std::string_view identifier);

}  // namespace sorv
