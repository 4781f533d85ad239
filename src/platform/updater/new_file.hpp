#pragma once
// A file that the updater creates in its own folder. It is never opened
// through a link and never replaces an existing file, so whatever else lives
// in the folder cannot redirect the write elsewhere.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace sorv::updater {

class NewFile {
 public:
  // name must be a plain file name: no separator, not "." or "..".
  static Result<NewFile> create(const std::filesystem::path& folder, std::string_view name);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // A file left unfinished is removed: no half-written package or installer
  // stays behind.
  ~NewFile();

  Status write(std::string_view bytes);
  // Closes the file, which is still removed unless finished.
  Status close();
  // Closes the file if it is open, and keeps it.
  Result<std::filesystem::path> finish();
  const std::filesystem::path& path() const { return path_; }

 private:
  NewFile(int descriptor, std::filesystem::path path) : descriptor_(descriptor), path_(std::move(path)) {}
  int descriptor_ = -1;
  std::filesystem::path path_;
  bool finished_ = false;
};

// Moves file to folder/name, which must not exist yet (a link there is not
// followed, nor replaced); both must be on the same file system.
Result<std::filesystem::path> move_to_new_name(const std::filesystem::path& file, const std::filesystem::path& folder,
                                               std::string_view name);

}  // namespace sorv::updater
