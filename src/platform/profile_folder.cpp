#include "platform/profile_folder.hpp"

#include <string>
#include <system_error>

namespace sorv {

Status make_profile_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A folder that exists already is no error, but a file of that name is.
  if (error || !std::filesystem::is_directory(folder, error)) return failure(std::string(profile_folder_failure_text));
  return {};
}

}  // namespace sorv
