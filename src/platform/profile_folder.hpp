#pragma once
// A web profile's folder on disk, made before the web engine is handed it.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace sorv {

// What a tab gets when its project's profile folder cannot be made.
inline constexpr std::string_view profile_folder_failure_text = "The project's profile folder cannot be made.";

// Makes the folder and the folders above it. The web engine's sandbox mounts
// folders inside the profile at the start of its helper processes, and a helper
// that finds no folder there takes the whole program down; so a profile whose
// folder cannot be made (a file in its place, no right to write) is refused here.
Status make_profile_folder(const std::filesystem::path& folder);

}  // namespace sorv
