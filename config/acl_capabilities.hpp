#pragma once
// Capabilities: which web views, windows and page origins get which
// permissions. They are resolved once, while the application context is
// built, into the grant table that the bridge consults; only the table is
// kept.
#include <span>
#include <string_view>

#include "common/result.hpp"
#include "config/acl_admission.hpp"
#include "config/acl_manifests.hpp"

namespace sorv::acl {

struct Capability {
  std::string_view identifier;
  // Glob patterns; a call qualifies when its web view or its window matches one.
  std::span<const std::string_view> webview_labels;
  std::span<const std::string_view> window_labels;
  // Whether the program's own pages get the permissions.
  bool local_pages = false;
  // URL patterns of the remote pages that get them.
  std::span<const std::string_view> remote_origins;
  // An own permission by its identifier; another manifest's permission or
  // default set as "key:identifier" (e.g. "core:window:allow-close",
  // "core:default").
  std::span<const std::string_view> permissions;
};

// The program's capabilities, in the order they are resolved: the local
// pages' defaults first, then the office's commands.
std::span<const Capability> built_in_capabilities();

// Resolves capabilities into a grant table: each permission list expanded
// (default sets recursively), and for every command a permission allows or
// denies, a grant for local pages and then one per remote origin. Fails on a
// reference to a missing manifest, permission or default set, on default
// sets that include each other, and on a pattern that does not parse.
Result<GrantTable> resolve_capabilities(const ManifestTable& manifests, std::span<const Capability> capabilities);

// The key under which the bridge looks a command up: an own command by its
// name, a platform command as "plugin:" + its manifest's key without a
// leading "core:" + "|" + its name.
std::string command_key(std::string_view manifest_key, std::string_view command);

// What the application context hands to the bridge.
struct AccessControl {
  ManifestTable manifests;
  GrantTable grants;
};

// The built-in manifests with their capabilities resolved; a built-in table
// that does not resolve ends the program.
AccessControl build_access_control();

}  // namespace sorv::acl
