/*
 * Creates a file under a name not yet taken, writes it, and removes it again unless finish
 * succeeds; a separate function moves a file to an unused name. A NewFile owns a descriptor and a
 * path, and its destructor deletes the path until finished_ is set. finish closes first, so a
 * failed close still leads to removal.
 */
#include "platform/updater/new_file.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace sorv::updater {

namespace {

bool is_plain_file_name(std::string_view name) {
  // The length 3 keeps the zero byte in the set; without it the view would end at the backslash.
  // Names such as "a/b" or ".." would lead out of the folder.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string system_text(int error) { return std::generic_category().message(error); }

}  // namespace

Result<NewFile> NewFile::create(const std::filesystem::path& folder, std::string_view name) {
  if (!is_plain_file_name(name)) return failure("the file name \"" + std::string(name) + "\" is not a plain file name");
  std::filesystem::path path = folder / std::string(name);
  // O_EXCL fails if the name exists, even as a symbolic link.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return failure("cannot create the file " + path.string() + ": " + system_text(errno));
  return NewFile(descriptor, std::move(path));
}

NewFile::NewFile(NewFile&& other) noexcept
    : descriptor_(other.descriptor_), path_(std::move(other.path_)), finished_(other.finished_) {
  // The moved-from object must neither close the descriptor nor delete the file.
  other.descriptor_ = -1;
  other.finished_ = true;
}

NewFile::~NewFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!finished_) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
}

Status NewFile::write(std::string_view bytes) {
  if (descriptor_ < 0) return failure("the file " + path_.string() + " is already closed");
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return failure("cannot write the file " + path_.string() + ": " + system_text(errno));
    }
    // A write may take only part of the bytes; the loop continues with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status NewFile::close() {
  if (descriptor_ < 0) return {};
  const int descriptor = descriptor_;
  // Cleared before closing, so the destructor cannot close the same number again after a failure.
  descriptor_ = -1;
  if (::close(descriptor) != 0) return failure("cannot write the file " + path_.string() + ": " + system_text(errno));
  return {};
}

Result<std::filesystem::path> NewFile::finish() {
  if (auto closed = close(); !closed) return failure(closed.error());
  finished_ = true;
  return path_;
}

Result<std::filesystem::path> move_to_new_name(const std::filesystem::path& file, const std::filesystem::path& folder,
                                               std::string_view name) {
  if (!is_plain_file_name(name)) return failure("the file name \"" + std::string(name) + "\" is not a plain file name");
  std::filesystem::path target = folder / std::string(name);
  // The check for an existing target and the rename are one step, so nothing is overwritten. A
  // rename does not copy, so a target on another file system fails.
  if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    return failure("cannot move the package to " + target.string() + ": " + system_text(errno));
  }
  return target;
}

}  // namespace sorv::updater
