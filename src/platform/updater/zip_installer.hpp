#pragma once
// The installer inside a ZIP update package.
#include <filesystem>

#include "common/result.hpp"

namespace sorv::updater {

// Writes the installer of the archive file (its first regular file named *.exe or
// *.msi, else its first regular file) into folder under the entry's file
// name. An archive with an entry that names a path outside its own tree or
// that is a link is refused whole: the archive is meant to hold an installer
// and nothing that could reach beyond the folder.
// The archive is read from the file a block at a time.
Result<std::filesystem::path> unpack_zip_installer(const std::filesystem::path& archive,
                                                   const std::filesystem::path& folder);

}  // namespace sorv::updater
