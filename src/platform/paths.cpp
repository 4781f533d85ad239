/*
 * Works out paths from the environment and /proc alone and creates nothing on disk; when HOME is
 * needed but unset or empty, that failure passes unchanged through the data and config lookups to
 * their caller.
 */
#include "platform/paths.hpp"

#include <cstdlib>
#include <system_error>

namespace sorv {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback under the home folder.
Result<std::filesystem::path> xdg_folder(const char* variable, const char* fallback_under_home) {
  if (const char* value = std::getenv(variable); value != nullptr) {
    std::filesystem::path path(value);
    // An empty or relative value, such as "data", falls through to the home folder; an absolute
    // one is used even when HOME is unset.
    if (path.is_absolute()) return path;
  }
  auto home = user_home_folder();
  if (!home) return home;
  return *home / fallback_under_home;
}

}  // namespace

Result<std::filesystem::path> executable_folder() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return failure("cannot find the program's folder: " + error.message());
  return executable.parent_path();
}

Result<std::filesystem::path> user_home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return failure("unknown path");
  return std::filesystem::path(home);
}

Result<std::filesystem::path> user_data_folder(std::string_view identifier) {
  auto base = xdg_folder("XDG_DATA_HOME", ".local/share");
  if (!base) return base;
  // The identifier must be relative, since joining an absolute path would discard the base.
  return *base / identifier;
}

Result<std::filesystem::path> user_config_folder(std::string_view identifier) {
  auto base = xdg_folder("XDG_CONFIG_HOME", ".config");
  if (!base) return base;
  return *base / identifier;
}

}  // namespace sorv
