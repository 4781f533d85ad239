#pragma once
// A folder of the updater's own under the system's temporary folder, made
// readable by this user alone. It is removed with everything in it when its
// owner goes, unless the owner keeps it for a program that now uses it.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace sorv::updater {

class TemporaryFolder {
 public:
  // A new folder named prefix followed by six random characters, in root.
  static Result<TemporaryFolder> create(const std::filesystem::path& root, std::string_view prefix);

  TemporaryFolder(TemporaryFolder&& other) noexcept;
  TemporaryFolder& operator=(TemporaryFolder&&) = delete;
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder();

  const std::filesystem::path& path() const { return path_; }
  // Leaves the folder in place for good.
  void keep() { kept_ = true; }

 private:
  explicit TemporaryFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace sorv::updater
