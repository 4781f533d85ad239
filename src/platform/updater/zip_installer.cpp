/*
 * Unpacks one installer from a ZIP package in two passes over the same file. The first pass reads
 * the headers, refuses the whole archive on an entry it does not accept, and settles on an entry
 * index. The second opens the archive afresh, walks to that index and streams the data into a new
 * file, so nothing is written before the entries have passed. The index is what links the passes,
 * so both must count headers alike.
 */
#include "platform/updater/zip_installer.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/updater/new_file.hpp"

namespace sorv::updater {

namespace {

// Far above any installer; a crafted archive cannot fill the disk.
constexpr std::int64_t largest_installer = std::int64_t{4} << 30;

struct ArchiveDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ArchiveDeleter>;

// Call it while the reader still lives, since libarchive owns the text. A string cannot be built
// from null, hence the fallback.
std::string reader_text(archive* reader) {
  const char* text = archive_error_string(reader);
  return std::string("the update archive cannot be read: ") + (text != nullptr ? text : "unknown error");
}

constexpr std::size_t read_block_bytes = std::size_t{1} << 16;

Result<Reader> open_archive(const std::filesystem::path& file) {
  Reader reader(archive_read_new());
  if (!reader) return failure("the update archive cannot be read: out of memory");
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_filename(reader.get(), file.c_str(), read_block_bytes) != ARCHIVE_OK) {
    return failure(reader_text(reader.get()));
  }
  return reader;
}

// The entry's name as written in the archive, which may use either slash.
std::optional<std::string> entry_name(archive_entry* entry) {
  // The UTF-8 form is null when the name cannot be converted; the name as stored is tried next.
  const char* name = archive_entry_pathname_utf8(entry);
  if (name == nullptr) name = archive_entry_pathname(entry);
  if (name == nullptr) return std::nullopt;
  std::string text(name);
  // The checks below split at '/' alone, so "..\x.exe" has to become "../x.exe" to be refused.
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

// Expects the slashes entry_name has unified. Whole components are compared, so "a/../b" is
// refused while "a..b/c" passes.
bool stays_inside(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  while (!name.empty()) {
    const auto slash = name.find('/');
    // Without a further slash, substr takes the rest, so the last component is tested too.
    if (name.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return true;
}

std::string_view file_name_of(std::string_view name) {
  const auto slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Lowers ASCII letters only, whatever the locale: "Setup.EXE" matches.
bool names_installer(std::string_view name) {
  if (name.size() < 4) return false;
  std::string suffix(name.substr(name.size() - 4));
  for (char& c : suffix) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return suffix == ".exe" || suffix == ".msi";
}

// The index counts every header, directories included; the name is the bare file name without the
// entry's folders.
struct Choice {
  std::size_t index = 0;
  std::string name;
};

// Reads every entry's header, so that an unsafe entry anywhere refuses the
// archive, and picks the installer.
Result<Choice> choose_installer(const std::filesystem::path& file) {
  Reader reader;
  SORV_TRY_ASSIGN(reader, open_archive(file));
  std::optional<Choice> first_file;
  std::optional<Choice> first_installer;
  archive_entry* entry = nullptr;
  for (std::size_t index = 0;; ++index) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return failure(reader_text(reader.get()));
    auto name = entry_name(entry);
    if (!name) return failure("the update archive has an entry whose name cannot be read");
    if (!stays_inside(*name)) return failure("the update archive has an entry outside its folder: " + *name);
    // Tested apart from the file type, because a hard link can carry the type of a regular file.
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_filetype(entry) == AE_IFLNK) {
      return failure("the update archive has a link entry: " + *name);
    }
    const auto type = archive_entry_filetype(entry);
    // The loop still advances index here, so a skipped directory keeps its place in the count.
    if (type == AE_IFDIR) continue;
    if (type != AE_IFREG) return failure("the update archive has an entry that is not a file: " + *name);
    const std::string file_name(file_name_of(*name));
    // With readme.txt at 0, bin/ at 1 and bin/setup.exe at 2, first_file is 0 and first_installer
    // is 2, so 2 is returned; without the last entry it would be 0.
    if (!first_file) first_file = Choice{index, file_name};
    if (!first_installer && names_installer(file_name)) first_installer = Choice{index, file_name};
  }
  if (first_installer) return *first_installer;
  if (first_file) return *first_file;
  return failure("the update archive holds no installer");
}

}  // namespace

Result<std::filesystem::path> unpack_zip_installer(const std::filesystem::path& archive,
                                                   const std::filesystem::path& folder) {
  Choice choice;
  SORV_TRY_ASSIGN(choice, choose_installer(archive));

  Reader reader;
  SORV_TRY_ASSIGN(reader, open_archive(archive));
  archive_entry* entry = nullptr;
  // Index 2 takes three header reads, which leaves the reader at the chosen entry's data. An early
  // end of the archive counts as a failure here.
  for (std::size_t index = 0; index <= choice.index; ++index) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return failure(reader_text(reader.get()));
  }

  auto file = NewFile::create(folder, choice.name);
  if (!file) return failure(file.error());
  std::int64_t written = 0;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(reader.get(), &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return failure(reader_text(reader.get()));
    // A ZIP entry's data comes in order; a gap would mean a malformed entry.
    if (offset != written) return failure("the update archive's installer entry is malformed");
    // Tested before the write, so the file never grows past 4 GiB; a block ending exactly there is
    // accepted.
    if (written + static_cast<std::int64_t>(size) > largest_installer) {
      return failure("the installer in the update archive is larger than the updater accepts");
    }
    if (auto piece = file->write(std::string_view(static_cast<const char*>(block), size)); !piece) {
      return failure(piece.error());
    }
    // The next block must start here: after two blocks of 65536 bytes, at offset 131072.
    written = offset + static_cast<std::int64_t>(size);
  }
  return file->finish();
}

}  // namespace sorv::updater
