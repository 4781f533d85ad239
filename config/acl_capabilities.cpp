/*
 * Turns the built-in capabilities and the permission manifests into the grant table that the
 * admission check reads. For each capability, capability_grants parses its labels and origins into
 * grants, PermissionExpander resolves its permission references, and resolve_capability then adds
 * those grants to the commands that the permissions name. The first error stops the whole build
 * and travels up with the capability's name added, so no partly filled table is returned;
 * build_access_control treats it as fatal.
 */
#include "config/acl_capabilities.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/fatal.hpp"

namespace sorv::acl {

namespace {

constexpr std::string_view main_webview[] = {"main"};

constexpr std::string_view local_default_permissions[] = {"core:default"};

// The office is served by the engine over plain http on the loopback
// address at a port of its choosing; any other host or scheme is not it.
constexpr std::string_view office_origins[] = {"http://127.0.0.1:*/*"};

// The twelve own commands, and of the window operations only those that the
// office's own title bar needs.
constexpr std::string_view office_permissions[] = {
    "allow-browser-bounds",
    "allow-browser-close-tab",
    "allow-browser-cookies",
    "allow-browser-forget",
    "allow-browser-go",
    "allow-browser-hide",
    "allow-browser-show",
    "allow-browser-snapshot",
    "allow-browser-tabs",
    "allow-update-check",
    "allow-update-restart",
    "allow-update-state",
    "core:window:allow-close",
    "core:window:allow-minimize",
    "core:window:allow-toggle-maximize",
    "core:window:allow-internal-toggle-maximize",
    "core:window:allow-is-maximized",
    "core:window:allow-start-dragging",
    "core:window:allow-set-badge-count",
};

// Local pages appear in both entries, so a local page in the main web view gets the default
// permissions and the office ones alike, while the office address gets only the second list.
constexpr Capability capabilities[] = {
    {
        .identifier = "local-defaults",
        .webview_labels = main_webview,
        .local_pages = true,
        .permissions = local_default_permissions,
    },
    {
        .identifier = "office-commands",
        .webview_labels = main_webview,
        .local_pages = true,
        .remote_origins = office_origins,
        .permissions = office_permissions,
    },
};

struct Resolved {
  const Manifest* manifest;
  const Permission* permission;
};

// Turns permission references into the permissions they stand for, default
// sets opened up in their entries' order.
class PermissionExpander {
 public:
  explicit PermissionExpander(const ManifestTable& manifests) : manifests_(manifests) {}

  // home: the manifest that a reference without a key belongs to.
  Status expand(std::string_view reference, std::string_view home, std::vector<Resolved>& out) {
    // Manifest keys can contain colons themselves, so the last one splits:
    // "core:window:allow-close" gives key "core:window" and identifier "allow-close", while
    // "allow-browser-go" has none and is looked up in home.
    const std::size_t colon = reference.rfind(':');
    const std::string_view key = colon == std::string_view::npos ? home : reference.substr(0, colon);
    const std::string_view identifier = colon == std::string_view::npos ? reference : reference.substr(colon + 1);
    const auto manifest = manifests_.find(key);
    if (manifest == manifests_.end()) return failure("no permission manifest " + std::string(key));
    if (identifier != default_set_identifier) {
      const auto permission = manifest->second.permissions.find(identifier);
      if (permission == manifest->second.permissions.end()) {
        return failure("no permission " + std::string(identifier) + " in manifest " + std::string(key));
      }
      // Nothing removes duplicates: a permission reached by two references is listed twice, and
      // its grants then count twice towards the limit per command.
      out.push_back({&manifest->second, &permission->second});
      return {};
    }
    if (!manifest->second.default_set) return failure("manifest " + std::string(key) + " has no default set");
    // open_sets_ holds the sets now being opened, outermost first. A key found there would recurse
    // without end; a set met again after it was closed is accepted.
    if (std::find(open_sets_.begin(), open_sets_.end(), key) != open_sets_.end()) {
      return failure("default set of " + std::string(key) + " includes itself");
    }
    open_sets_.push_back(key);
    for (const std::string& entry : manifest->second.default_set->entries) {
      // Entries without a key belong to the set's own manifest, hence key as the new home. A
      // failure leaves the key on the stack, so an expander is not to be used again after one;
      // resolve_capability gives it up at once.
      if (auto expanded = expand(entry, key, out); !expanded) return expanded;
    }
    open_sets_.pop_back();
    return {};
  }

 private:
  const ManifestTable& manifests_;
  std::vector<std::string_view> open_sets_;
};

Result<std::vector<GlobPattern>> parse_labels(std::span<const std::string_view> texts) {
  std::vector<GlobPattern> patterns;
  for (std::string_view text : texts) {
    auto pattern = GlobPattern::parse(text);
    if (!pattern) return failure("label pattern \"" + std::string(text) + "\": " + pattern.error());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

// The grants one capability gives each command: local pages first, then
// each remote origin in the capability's order.
Result<std::vector<Grant>> capability_grants(const Capability& capability) {
  auto webviews = parse_labels(capability.webview_labels);
  if (!webviews) return std::unexpected(webviews.error());
  auto windows = parse_labels(capability.window_labels);
  if (!windows) return std::unexpected(windows.error());
  std::vector<Grant> grants;
  // Leaving remote_origin empty is what marks a grant for local pages. The labels are copied,
  // since each grant carries its own lists.
  if (capability.local_pages) grants.push_back({.window_labels = *windows, .webview_labels = *webviews});
  for (std::string_view text : capability.remote_origins) {
    auto origin = UrlPattern::parse(text);
    if (!origin) return failure("origin pattern \"" + std::string(text) + "\": " + origin.error());
    grants.push_back({.remote_origin = std::move(*origin), .window_labels = *windows, .webview_labels = *webviews});
  }
  return grants;
}

Status resolve_capability(const ManifestTable& manifests, const Capability& capability, GrantTable& table) {
  auto grants = capability_grants(capability);
  if (!grants) return std::unexpected(grants.error());
  std::vector<Resolved> permissions;
  PermissionExpander expander(manifests);
  for (std::string_view reference : capability.permissions) {
    if (auto expanded = expander.expand(reference, own_manifest_key, permissions); !expanded) return expanded;
  }
  for (const auto& [manifest, permission] : permissions) {
    for (const std::string& command : permission->allowed_commands) {
      const std::string key = command_key(manifest->key, command);
      // For "office-commands" there are two grants, local pages and the loopback origin, so each
      // command it allows gains two entries, in that order.
      for (const Grant& grant : *grants) {
        if (auto added = table.allow(key, grant); !added) return added;
      }
    }
    // Denials carry the same grants, labels included, but check_admission looks only at their
    // origin.
    for (const std::string& command : permission->denied_commands) {
      const std::string key = command_key(manifest->key, command);
      for (const Grant& grant : *grants) {
        if (auto added = table.deny(key, grant); !added) return added;
      }
    }
  }
  return {};
}

}  // namespace

std::span<const Capability> built_in_capabilities() { return capabilities; }

// Makes the key that check_admission looks up. "core:window" with "is_maximized" becomes
// "plugin:window|is_maximized"; a manifest key without "core:" is kept whole, and an own command
// stays bare, which is how the check tells the two kinds apart.
std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == own_manifest_key) return std::string(command);
  std::string_view service = manifest_key;
  if (service.starts_with("core:")) service.remove_prefix(5);
  return "plugin:" + std::string(service) + "|" + std::string(command);
}

Result<GrantTable> resolve_capabilities(const ManifestTable& manifests, std::span<const Capability> capabilities) {
  // Whether own commands need a grant at all hangs on this one lookup: without an own manifest,
  // check_admission lets them through unless denied.
  GrantTable table(manifests.contains(own_manifest_key));
  for (const Capability& capability : capabilities) {
    if (auto resolved = resolve_capability(manifests, capability, table); !resolved) {
      return failure("capability " + std::string(capability.identifier) + ": " + resolved.error());
    }
  }
  return table;
}

AccessControl build_access_control() {
  ManifestTable manifests = built_in_manifests();
  auto grants = resolve_capabilities(manifests, built_in_capabilities());
  if (!grants) fatal("built-in access control does not resolve: " + grants.error());
  // The manifests can be moved now because the table holds its own strings and patterns and no
  // pointer into them.
  return AccessControl{.manifests = std::move(manifests), .grants = std::move(*grants)};
}

}  // namespace sorv::acl
