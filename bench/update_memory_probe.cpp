// Downloads, verifies and unpacks one update package the way the program's
// updater does, with a hand-off that only notes the installer, and prints how
// far the peak resident memory rose above what the process held before:
//
//   update_memory_probe PACKAGE_URL SIGNATURE_FILE PUBLIC_KEY_FILE AUTHORITY_PEM TEMPORARY_ROOT
//
// One JSON line: {"before_kib", "peak_kib", "growth_kib", "installer"}, or
// {"error"} with exit code 1.
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/json_text.hpp"
#include "platform/updater/update_install.hpp"

namespace {

std::string base64_of_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string bytes = content.str();
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

// A line of /proc/self/status in KiB, e.g. "VmHWM".
long status_kib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

int print(const sorv::Json& result, int code) {
  std::puts(sorv::json_text(result).c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 || sodium_init() < 0) return print({{"error", "usage: see the top of update_memory_probe.cpp"}}, 2);
  sorv::updater::UpdaterSettings settings;
  settings.public_key = base64_of_file(argv[3]);
  settings.running_version = sorv::parse_semantic_version("2.5.2").value();
  settings.trusted_authorities = argv[4];
  settings.temporary_root = argv[5];
  const sorv::AvailableUpdate update{.version = "2.6.0", .package_url = argv[1], .signature = base64_of_file(argv[2])};

  // From here the peak counts afresh (writing 5 to clear_refs resets VmHWM).
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = status_kib("VmRSS");
  std::filesystem::path installer;
  auto installed = sorv::updater::download_and_install(
      settings, update, [](std::uint64_t, std::optional<std::uint64_t>) {},
      [&installer](const std::filesystem::path& path) -> sorv::Status {
        installer = path;
        return {};
      });
  const long peak = status_kib("VmHWM");
  if (!installed) return print({{"error", installed.error()}}, 1);
  return print({{"before_kib", before}, {"peak_kib", peak}, {"growth_kib", peak - before}, {"installer", installer.string()}},
               0);
}
