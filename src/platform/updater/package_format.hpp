#pragma once
// What kind of installer an update package is, told by its first bytes.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace sorv::updater {

enum class PackageFormat {
  zip,              // an archive that holds the installer
  windows_program,  // the installer program itself
  msi,              // a Windows Installer package
};

// "invalid updater binary format" for any other package.
Result<PackageFormat> detect_package_format(std::string_view package);

// The same, told by the first bytes of a package file.
Result<PackageFormat> detect_package_file_format(const std::filesystem::path& package);

}  // namespace sorv::updater
