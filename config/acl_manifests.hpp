#pragma once
// Permission manifests: for the program's own commands and for each platform
// service, the permissions that allow or deny one command apiece, and the
// default set that a capability can grant in one entry. The table is compiled
// in; nothing is read from disk.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorv::acl {

// The manifest of the program's own commands; its commands keep their plain
// names, where the platform's are keyed by service.
inline constexpr std::string_view own_manifest_key = "__app-acl__";
inline constexpr std::string_view default_set_identifier = "default";

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
};

struct DefaultSet {
  std::string identifier{default_set_identifier};
  std::string description;
  // Each entry names a permission of the same manifest by its identifier, or
  // another manifest's permission or default set as "key:identifier".
  std::vector<std::string> entries;
};

struct Manifest {
  std::string key;
  std::optional<DefaultSet> default_set;
  std::map<std::string, Permission, std::less<>> permissions;
};

using ManifestTable = std::map<std::string, Manifest, std::less<>>;

// "allow-" or "deny-" (the prefix) followed by the command with every "_"
// written "-": the identifier of the permission that names that command.
std::string permission_identifier(std::string_view prefix, std::string_view command);

// The program's own manifest and the platform's, by key.
ManifestTable built_in_manifests();

}  // namespace sorv::acl
