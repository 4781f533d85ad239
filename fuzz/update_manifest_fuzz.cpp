// Reads arbitrary bytes as the update server's manifest, the way the updater
// does, and checks what the updater then relies on: the version is a version
// that writes and reads back as itself, each package address is a parsed
// absolute URL, and a package is chosen for the platform or refused with a reason.
#include "common/url.hpp"
#include "fuzz_check.hpp"
#include "platform/updater/update_manifest.hpp"

namespace {

using sorv::fuzz::require;
using namespace sorv::updater;

void check_entry(const PlatformEntry& entry) {
  const auto url = sorv::parse_url(entry.url);
  require(url.has_value() && url->text() == entry.url, "a package address is a serialised absolute URL");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sorv::Json json;
  try {
    json = sorv::Json::parse(sorv::fuzz::bytes_of(data, size));
  } catch (const sorv::Json::exception&) {
    return 0;
  }
  const auto manifest = parse_update_manifest(json);
  if (!manifest) {
    require(!manifest.error().empty(), "a refused manifest says why");
    return 0;
  }
  const auto again = sorv::parse_semantic_version(manifest->version.text());
  require(again.has_value() && *again == manifest->version, "the version writes and reads back as itself");
  require((manifest->version <=> manifest->version) == 0, "a version is equivalent to itself");
  require(manifest->platforms.has_value() != manifest->everywhere.has_value(),
          "packages are listed per platform or once for all");
  if (manifest->everywhere) check_entry(*manifest->everywhere);
  if (manifest->platforms) {
    for (const auto& [key, entry] : *manifest->platforms) check_entry(entry);
  }
  for (const char* kind : {"", "nsis", "msi"}) {
    const auto keys = platform_keys(kind);
    const auto chosen = choose_platform_entry(*manifest, keys);
    if (!chosen) {
      require(manifest->platforms && !chosen.error().empty(), "only a platform list can lack this platform");
      continue;
    }
    check_entry(*chosen);
  }
  return 0;
}
