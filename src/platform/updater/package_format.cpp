/*
 * Tells a package's format by comparing its leading bytes with a few fixed signatures; the file
 * variant reads just enough bytes for the longest signature and passes them to the in-memory
 * variant, so both decide alike.
 */
#include "platform/updater/package_format.hpp"

#include <fstream>

namespace sorv::updater {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view zip_signatures[] = {"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv};
constexpr std::string_view program_signature = "MZ"sv;
constexpr std::string_view msi_signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv;
constexpr std::size_t longest_signature = msi_signature.size();

}  // namespace

Result<PackageFormat> detect_package_format(std::string_view package) {
  for (auto signature : zip_signatures) {
    if (package.starts_with(signature)) return PackageFormat::zip;
  }
  if (package.starts_with(program_signature)) return PackageFormat::windows_program;
  if (package.starts_with(msi_signature)) return PackageFormat::msi;
  return failure("invalid updater binary format");
}

Result<PackageFormat> detect_package_file_format(const std::filesystem::path& package) {
  std::ifstream file(package, std::ios::binary);
  if (!file) return failure("cannot read the update package " + package.string());
  char first[longest_signature] = {};
  // A file shorter than the buffer ends the read early, which does not set bad(), so it is judged
  // by the bytes it has: a two-byte file holding MZ counts as windows_program.
  file.read(first, sizeof first);
  if (file.bad()) return failure("cannot read the update package " + package.string());
  return detect_package_format(std::string_view(first, static_cast<std::size_t>(file.gcount())));
}

}  // namespace sorv::updater
