/*
 * Turns the update server's JSON into an UpdateManifest and picks the package entry to use. Small
 * readers check one part each and name the offending field in their failure; parse_update_manifest
 * runs them in order and stops at the first failure. On success it has filled exactly one of
 * platforms and everywhere, and choose_platform_entry decides by which one is there.
 */
#include "platform/updater/update_manifest.hpp"

#include "common/url.hpp"
#include "platform/updater/rfc3339_date_time.hpp"
#include "platform/updater/version_text.hpp"

namespace sorv::updater {

namespace {

// A key holding null counts as absent, as it does for any optional field.
const Json* optional_field(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  // The pointer leads into object itself, so it is valid only while that JSON lives unchanged.
  return &*found;
}

Result<std::string> text_field(const Json& value, const std::string& name) {
  if (!value.is_string()) return failure("the `" + name + "` field of the updater response is not text");
  return value.get<std::string>();
}

Result<std::string> absolute_url_field(const Json& value, const std::string& name) {
  auto text = text_field(value, name);
  if (!text) return text;
  auto url = parse_url(*text);
  if (!url) return failure("invalid value for `" + name + "`: " + url.error());
  // Gives the parsed URL's own text instead of the input, so that what is stored is the serialised
  // form.
  return url->text();
}

Result<SemanticVersion> read_version(const Json& manifest) {
  // The name key stands in for a missing version key. Presence alone decides: a version key that
  // holds null is still chosen, and then fails as not being text.
  const char* key = manifest.contains("version") ? "version" : "name";
  auto found = manifest.find(key);
  if (found == manifest.end()) return failure("the `version` field was not set on the updater response");
  auto text = text_field(*found, key);
  if (!text) return failure(text.error());
  auto version = parse_semantic_version(without_leading_v(*text));
  if (!version) return failure(std::string("invalid value for `") + key + "`: " + version.error());
  return version;
}

Result<PlatformEntry> read_platform_entry(const Json& entry, const std::string& key) {
  // The full path goes into each failure, for example "platforms.windows-x86_64.url", so that the
  // server's maintainer can find the field.
  const std::string where = "platforms." + key;
  if (!entry.is_object()) return failure("the `" + where + "` field of the updater response is not an object");
  const Json* url = optional_field(entry, "url");
  if (url == nullptr) return failure("the `" + where + ".url` field was not set on the updater response");
  const Json* signature = optional_field(entry, "signature");
  if (signature == nullptr) return failure("the `" + where + ".signature` field was not set on the updater response");
  PlatformEntry read;
  SORV_TRY_ASSIGN(read.url, absolute_url_field(*url, where + ".url"));
  SORV_TRY_ASSIGN(read.signature, text_field(*signature, where + ".signature"));
  return read;
}

Result<std::map<std::string, PlatformEntry>> read_platforms(const Json& platforms) {
  if (!platforms.is_object()) return failure("the `platforms` field of the updater response is not an object");
  std::map<std::string, PlatformEntry> entries;
  for (const auto& [key, entry] : platforms.items()) {
    // One bad entry fails the whole manifest, even if it belongs to a platform that is never
    // looked up here.
    SORV_TRY_ASSIGN(entries[key], read_platform_entry(entry, key));
  }
  return entries;
}

Result<PlatformEntry> read_top_level_entry(const Json& manifest) {
  const Json* url = optional_field(manifest, "url");
  if (url == nullptr) return failure("the `url` field was not set on the updater response");
  const Json* signature = optional_field(manifest, "signature");
  if (signature == nullptr) return failure("the `signature` field was not set on the updater response");
  PlatformEntry read;
  SORV_TRY_ASSIGN(read.url, absolute_url_field(*url, "url"));
  SORV_TRY_ASSIGN(read.signature, text_field(*signature, "signature"));
  return read;
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(const Json& json) {
  if (!json.is_object()) return failure("the updater response is not a JSON object");
  UpdateManifest manifest;
  SORV_TRY_ASSIGN(manifest.version, read_version(json));
  if (const Json* notes = optional_field(json, "notes")) {
    SORV_TRY_ASSIGN(manifest.notes, text_field(*notes, "notes"));
  }
  // The date is optional, but a malformed one still fails the manifest. It is only checked; the
  // result does not carry it.
  if (const Json* pub_date = optional_field(json, "pub_date")) {
    std::string text;
    SORV_TRY_ASSIGN(text, text_field(*pub_date, "pub_date"));
    if (auto valid = check_rfc3339_date_time(text); !valid) {
      return failure("invalid value for `pub_date`: " + valid.error());
    }
  }
  // A platforms object rules out the top-level url and signature, even if it is empty: they are
  // not read then, and an empty object leads to a failure in choose_platform_entry.
  if (const Json* platforms = optional_field(json, "platforms")) {
    SORV_TRY_ASSIGN(manifest.platforms, read_platforms(*platforms));
  } else {
    SORV_TRY_ASSIGN(manifest.everywhere, read_top_level_entry(json));
  }
  return manifest;
}

// The kind "msi" gives "windows-x86_64-msi" and then "windows-x86_64"; an empty kind gives the
// second alone. The order matters, since choose_platform_entry takes the first match.
std::vector<std::string> platform_keys(std::string_view installer_kind) {
  const std::string system_and_arch = "windows-x86_64";
  if (installer_kind.empty()) return {system_and_arch};
  return {system_and_arch + "-" + std::string(installer_kind), system_and_arch};
}

Result<PlatformEntry> choose_platform_entry(const UpdateManifest& manifest, const std::vector<std::string>& keys) {
  if (!manifest.platforms) {
    // A parsed manifest without platforms has this entry; the failure below covers a manifest put
    // together in some other way with neither.
    if (manifest.everywhere) return *manifest.everywhere;
    return failure("the `url` field was not set on the updater response");
  }
  for (const auto& key : keys) {
    if (auto found = manifest.platforms->find(key); found != manifest.platforms->end()) return found->second;
  }
  std::string listed = "[";
  // Lists the keys that were tried, quoted and separated by commas, such as ["windows-x86_64-msi",
  // "windows-x86_64"].
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) listed += ", ";
    listed += '"' + keys[i] + '"';
  }
  listed += "]";
  return failure("None of the fallback platforms `" + listed + "` were found in the response `platforms` object");
}

}  // namespace sorv::updater
