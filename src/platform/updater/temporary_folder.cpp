/*
 * Makes a uniquely named folder and removes it with its contents when the owning object is
 * destroyed, unless it was kept; a move hands that duty to the new object.
 */
#include "platform/updater/temporary_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace sorv::updater {

Result<TemporaryFolder> TemporaryFolder::create(const std::filesystem::path& root, std::string_view prefix) {
  // mkdtemp replaces the six X characters in place, so this string holds the real path afterwards.
  std::string pattern = (root / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp makes the folder with mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return failure("cannot make a folder for the update in " + root.string() + ": " +
                   std::generic_category().message(errno));
  }
  return TemporaryFolder(std::filesystem::path(pattern));
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept
    : path_(std::move(other.path_)), kept_(other.kept_) {
  // Keeps the moved-from object's destructor from removing a folder it no longer owns.
  other.kept_ = true;
}

TemporaryFolder::~TemporaryFolder() {
  if (kept_ || path_.empty()) return;
  // remove_all removes links themselves, never what they point to.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace sorv::updater
