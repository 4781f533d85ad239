/*
 * Carries an update through three calls. check_for_update fetches the manifest and gives an
 * AvailableUpdate, whose URL, signature and version download_verified uses to fetch the package
 * and check it; installer_from_package then turns that file into an installer. The last call does
 * no verification of its own, so it must be given only a path that download_verified returned.
 */
#include "platform/updater/updater.hpp"

#include <utility>

#include "common/json_text.hpp"
#include "platform/updater/content_length.hpp"
#include "platform/updater/endpoint_template.hpp"
#include "platform/updater/http_fetch.hpp"
#include "platform/updater/http_status_text.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/new_file.hpp"
#include "platform/updater/package_format.hpp"
#include "platform/updater/signed_version.hpp"
#include "platform/updater/update_manifest.hpp"
#include "platform/updater/zip_installer.hpp"

namespace sorv::updater {

namespace {

constexpr std::string_view package_file_name = "package";

bool is_success(long status) { return status >= 200 && status <= 299; }

}  // namespace

Result<std::optional<AvailableUpdate>> check_for_update(const UpdaterSettings& settings, const Url& endpoint) {
  Url address;
  SORV_TRY_ASSIGN(address, manifest_address(endpoint, {settings.running_version, settings.installer_kind}));

  std::string body;
  const HttpGet request{
      .what = "the update manifest",
      .url = address.text(),
      .accept = "application/json",
      .user_agent = settings.user_agent,
      .certificate_authorities = settings.trusted_authorities,
      // The manifest names the package and its version; it must not come
      // over plain HTTP, not even through a redirect.
      .allowed_schemes = "https",
      .max_body_bytes = settings.largest_manifest,
      .connect_bound = settings.connect_bound,
      .stall_bound = settings.stall_bound,
  };
  // on_head turns down a 204 along with the error statuses, and the checks after the call tell
  // them apart: 204 means there is no update, while any other status outside 200 to 299 is a
  // failure.
  const HttpBodyHandler handler{
      .on_head = [](const HttpHead& head) { return is_success(head.status) && head.status != 204; },
      .on_piece =
          [&body](std::string_view piece) -> Status {
            body.append(piece);
            return {};
          },
  };
  HttpHead head;
  SORV_TRY_ASSIGN(head, http_get(request, handler));
  if (head.status == 204) return std::optional<AvailableUpdate>();
  if (!is_success(head.status)) return failure("Could not fetch a valid release JSON from the remote");

  Json json;
  // Json::parse throws on malformed text; the exception is turned into a failure here because
  // callers expect errors as a Result.
  try {
    json = Json::parse(body);
  } catch (const Json::exception& error) {
    return failure(std::string("the update manifest is not valid JSON: ") + error.what());
  }
  UpdateManifest manifest;
  SORV_TRY_ASSIGN(manifest, parse_update_manifest(json));
  // An equal or older version ends here as no update, before an entry is chosen. A manifest
  // without a package for this platform is therefore an error only when it announces a newer
  // version.
  if (!(manifest.version > settings.running_version)) return std::optional<AvailableUpdate>();

  PlatformEntry entry;
  SORV_TRY_ASSIGN(entry, choose_platform_entry(manifest, platform_keys(settings.installer_kind)));
  return std::optional<AvailableUpdate>(AvailableUpdate{
      .version = manifest.version.text(),
      .notes = std::move(manifest.notes),
      .package_url = std::move(entry.url),
      .signature = std::move(entry.signature),
  });
}

Result<std::filesystem::path> download_verified(const UpdaterSettings& settings, const AvailableUpdate& update,
                                                const DownloadProgress& on_piece, const std::filesystem::path& folder) {
  // The URL is parsed before the file is created, so a malformed one fails without touching the
  // folder.
  auto address = parse_url(update.package_url);
  if (!address) return failure(address.error());

  // Until the package has verified, the file removes itself on every way out.
  auto package = NewFile::create(folder, package_file_name);
  if (!package) return failure(package.error());
  // Shared by the two handlers below, which hold it by reference: on_head stores the announced
  // size, and on_piece passes it on with each piece. The caller gets the size of each piece, not a
  // running sum, and must add them up itself.
  std::optional<std::uint64_t> total;
  const HttpGet request{
      .what = "the update package",
      .url = address->text(),
      .accept = "application/octet-stream",
      .user_agent = settings.user_agent,
      .certificate_authorities = settings.trusted_authorities,
      // The signature check below vouches for the package whichever way it came.
      .allowed_schemes = "http,https",
      .max_body_bytes = settings.largest_package,
      .connect_bound = settings.connect_bound,
      .stall_bound = settings.stall_bound,
  };
  const HttpBodyHandler handler{
      .on_head =
          [&total](const HttpHead& head) {
            total = announced_total_size(head.content_length);
            return is_success(head.status);
          },
      // The package goes to disk as it arrives: memory stays the same
      // whatever its size.
      .on_piece =
          [&](std::string_view piece) {
            // The caller's on_piece may be empty, in which case no progress is reported. The
            // write's status is this handler's result, so a failed write is not lost.
            if (on_piece) on_piece(piece.size(), total);
            return package->write(piece);
          },
  };
  HttpHead head;
  SORV_TRY_ASSIGN(head, http_get(request, handler));
  if (!is_success(head.status)) {
    return failure("Download request failed with status: " + http_status_text(head.status, head.reason_phrase));
  }
  // The descriptor is closed before the file is verified through its path, and an error on closing
  // counts as a failed download. Closing does not keep the file: it is still removed if a check
  // below fails.
  if (auto written = package->close(); !written) return failure(written.error());

  std::string trusted_comment;
  SORV_TRY_ASSIGN(trusted_comment, verify_minisign_file(package->path(), update.signature, settings.public_key));
  // The signed version is read from the comment that the signature verification returned, so this
  // check has to come second. It refuses a correctly signed package whose signature names a
  // version other than the announced one.
  if (auto signed_for = check_signed_version(trusted_comment, update.version, settings.require_signed_version);
      !signed_for) {
    return failure(signed_for.error());
  }
  // Must stay the last step: it ends the automatic removal, so calling it before both checks would
  // leave a rejected package in the folder.
  return package->finish();
}

Result<std::filesystem::path> installer_from_package(const std::filesystem::path& package,
                                                     const std::filesystem::path& folder) {
  PackageFormat format;
  SORV_TRY_ASSIGN(format, detect_package_file_format(package));
  switch (format) {
    case PackageFormat::zip: {
      std::filesystem::path installer;
      SORV_TRY_ASSIGN(installer, unpack_zip_installer(package, folder));
      // Only the installer is needed from here on; the archive would double the disk used.
      std::error_code ignored;
      // A failed removal is ignored, since the installer is already unpacked and a leftover
      // archive only costs space.
      std::filesystem::remove(package, ignored);
      return installer;
    }
    // The downloaded file is named "package", without an extension. The new name supplies the one
    // by which Windows tells how to start the file, here and in the msi case.
    case PackageFormat::windows_program:
      return move_to_new_name(package, folder, "installer.exe");
    case PackageFormat::msi:
      return move_to_new_name(package, folder, "installer.msi");
  }
  // Each enumerator returns from the switch, so this line serves only a value outside the enum.
  // Leaving out a default case lets compilers warn when a new format is not handled.
  return failure("invalid updater binary format");
}

}  // namespace sorv::updater
