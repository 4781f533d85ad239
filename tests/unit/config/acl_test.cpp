/*
 * Checks the access control that decides which page may call which command. The tests follow the
 * data from the manifests, which define permissions, through the capabilities, which are resolved
 * into a table of grants, to the admission check made for a single call. They share one built-in
 * table, and the lists of keys they try are partly written out here and partly derived from that
 * table. The later tests resolve small tables of their own to reach denials, a missing own
 * manifest and broken definitions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/url.hpp"
#include "config/acl_admission.hpp"
#include "config/acl_capabilities.hpp"
#include "config/acl_manifests.hpp"

namespace sorv::acl {
namespace {

// Built on first use and then shared by the tests. Being const and static, it keeps its grants at
// fixed addresses, which the test that compares grant pointers needs.
const AccessControl& built_in() {
  static const AccessControl access_control = build_access_control();
  return access_control;
}

// Own commands have keys without a "plugin:" prefix. The manifest test compares this list with the
// whole own manifest, so a command added there must be added here too. The 12 names account for
// its 24 permissions, one allow and one deny each.
const std::vector<std::string> own_commands = {
    "browser_bounds", "browser_close_tab", "browser_cookies", "browser_forget", "browser_go",     "browser_hide",
    "browser_show",   "browser_snapshot",  "browser_tabs",    "update_check",   "update_restart", "update_state",
};

// These seven operations are what the office may call besides the own commands, which makes 12 + 7
// = 19 keys in all.
const std::vector<std::string> office_window_operations = {
    "close",        "minimize",       "toggle_maximize", "internal_toggle_maximize",
    "is_maximized", "start_dragging", "set_badge_count",
};

std::vector<std::string> office_keys() {
  std::vector<std::string> keys = own_commands;
  for (const std::string& operation : office_window_operations) keys.push_back("plugin:window|" + operation);
  return keys;
}

// Takes the keys only. A key appears once here however many grants it holds.
std::vector<std::string> granted_keys() {
  std::vector<std::string> keys;
  for (const auto& [key, grants] : built_in().grants.allowed()) keys.push_back(key);
  return keys;
}

// Worked out by subtraction, so any key newly granted to the office but not listed above lands
// here and makes the tests for local-only keys fail. At present 109 granted keys less the 19 of
// the office leave 90.
std::vector<std::string> local_only_keys() {
  const std::vector<std::string> office = office_keys();
  std::vector<std::string> keys;
  for (const std::string& key : granted_keys()) {
    if (std::find(office.begin(), office.end(), key) == office.end()) keys.push_back(key);
  }
  return keys;
}

// Every command of the services that no page may call.
std::vector<std::string> closed_service_keys() {
  std::vector<std::string> keys;
  for (const char* manifest : {"dialog", "notification", "shell", "updater", "window-state"}) {
    for (const auto& [identifier, permission] : built_in().manifests.at(manifest).permissions) {
      // A deny permission has no allowed commands, so each command is collected once, from its
      // allow permission. The five manifests hold 68 permissions in pairs, which gives 34 keys.
      for (const std::string& command : permission.allowed_commands) keys.push_back(command_key(manifest, command));
    }
  }
  return keys;
}

// Counts grants, not keys: one key can hold a grant for local pages beside one for the office
// origin.
std::size_t grant_count(const GrantMap& map) {
  std::size_t count = 0;
  for (const auto& [key, grants] : map) count += grants.size();
  return count;
}

TEST(AclManifests, HaveTheSizesOfTheTable) {
  struct Expected {
    std::size_t permissions;
    // No value means that the manifest has no default set at all, which is not the same as an
    // empty one.
    std::optional<std::size_t> default_set;
  };
  const std::map<std::string, Expected> expected = {
      {"__app-acl__", {24, std::nullopt}},
      {"core", {0, 9}},
      {"core:app", {32, 8}},
      {"core:event", {8, 4}},
      {"core:image", {10, 5}},
      {"core:menu", {44, 22}},
      {"core:path", {16, 8}},
      {"core:resources", {2, 1}},
      {"core:tray", {24, 12}},
      {"core:webview", {36, 4}},
      {"core:window", {158, 28}},
      {"dialog", {10, 3}},
      {"notification", {34, 17}},
      {"shell", {10, 1}},
      {"updater", {8, 4}},
      {"window-state", {6, 3}},
  };
  const ManifestTable& manifests = built_in().manifests;
  // The equal size and the lookup of each key below together prove that both tables have the same
  // keys. Neither check would do so alone.
  ASSERT_EQ(manifests.size(), 16U);
  std::size_t permissions = 0;
  for (const auto& [key, manifest] : manifests) {
    ASSERT_TRUE(expected.contains(key)) << key;
    EXPECT_EQ(manifest.key, key);
    EXPECT_EQ(manifest.permissions.size(), expected.at(key).permissions) << key;
    const std::optional<std::size_t> set_size =
        manifest.default_set ? std::optional(manifest.default_set->entries.size()) : std::nullopt;
    EXPECT_EQ(set_size, expected.at(key).default_set) << key;
    permissions += manifest.permissions.size();
  }
  EXPECT_EQ(permissions, 422U);
}

TEST(AclManifests, EveryPermissionAllowsOrDeniesOneCommandInPairs) {
  for (const auto& [key, manifest] : built_in().manifests) {
    for (const auto& [identifier, permission] : manifest.permissions) {
      EXPECT_EQ(permission.identifier, identifier);
      // Exactly one command on one side is what lets the lines below pick element 0 of the allowed
      // or the denied list without a further check.
      ASSERT_EQ(permission.allowed_commands.size() + permission.denied_commands.size(), 1U) << key << " " << identifier;
      const bool allows = !permission.allowed_commands.empty();
      const std::string& command = allows ? permission.allowed_commands[0] : permission.denied_commands[0];
      // The identifier is the prefix plus the command with its underscores turned into hyphens, so
      // browser_close_tab gives allow-browser-close-tab.
      EXPECT_EQ(identifier, permission_identifier(allows ? "allow-" : "deny-", command)) << key;
      const std::string partner = permission_identifier(allows ? "deny-" : "allow-", command);
      EXPECT_TRUE(manifest.permissions.contains(partner)) << key << " lacks " << partner;
    }
  }
  // Comparing whole sets catches extra permissions in the own manifest as well as absent ones.
  std::set<std::string> own;
  for (const std::string& command : own_commands) {
    own.insert(permission_identifier("allow-", command));
    own.insert(permission_identifier("deny-", command));
  }
  std::set<std::string> actual;
  for (const auto& [identifier, permission] : built_in().manifests.at("__app-acl__").permissions) {
    actual.insert(identifier);
  }
  EXPECT_EQ(actual, own);
  // The expected set was itself built with permission_identifier. This literal pins the hyphenated
  // form independently of that function.
  EXPECT_TRUE(actual.contains("allow-browser-close-tab"));
}

TEST(AclManifests, DefaultSetsListOwnAllowPermissionsExceptCoreWhichListsTheCoreSets) {
  const ManifestTable& manifests = built_in().manifests;
  // The entries are compared as a sequence, so their order counts as well.
  EXPECT_EQ(manifests.at("core").default_set->entries,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  for (const auto& [key, manifest] : manifests) {
    // The "core" set is left out because its entries name other default sets, not permissions of
    // its own manifest.
    if (key == "core" || !manifest.default_set) continue;
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    for (const std::string& entry : manifest.default_set->entries) {
      EXPECT_TRUE(entry.starts_with("allow-") && manifest.permissions.contains(entry)) << key << " " << entry;
    }
  }
  const std::vector<std::string>& window = manifests.at("core:window").default_set->entries;
  // These checks explain the grant counts further down. The two operations that are in the default
  // set get one more local grant than the other office operations, and set-title, which is in
  // neither list, ends up with no grant.
  auto in_window_set = [&](const char* id) { return std::find(window.begin(), window.end(), id) != window.end(); };
  EXPECT_TRUE(in_window_set("allow-internal-toggle-maximize"));
  EXPECT_TRUE(in_window_set("allow-is-maximized"));
  for (const char* id : {"allow-close", "allow-minimize", "allow-toggle-maximize", "allow-start-dragging",
                         "allow-set-badge-count", "allow-set-title"}) {
    EXPECT_FALSE(in_window_set(id)) << id;
  }
}

TEST(AclGrantTable, HasTheShapeTheCapabilitiesResolveTo) {
  const GrantTable& table = built_in().grants;
  EXPECT_TRUE(table.has_own_manifest());
  EXPECT_TRUE(table.denied().empty());
  // The keys are 12 own commands, 7 office window operations and 90 for local pages only. The
  // grants add up as 12 × 2 for the own commands, 5 × 2 + 2 × 3 for the window operations and 90 ×
  // 1 for the rest, which is 130.
  EXPECT_EQ(table.allowed().size(), 109U);
  EXPECT_EQ(grant_count(table.allowed()), 130U);

  std::map<std::string, std::size_t> keys_per_group;
  for (const auto& [key, grants] : table.allowed()) {
    // The group is the part before the bar, so "plugin:window|close" counts under "plugin:window".
    // The 33 window keys are the 28 of the default set plus the five operations outside it.
    keys_per_group[key.starts_with("plugin:") ? key.substr(0, key.find('|')) : "own"] += 1;
  }
  EXPECT_EQ(keys_per_group, (std::map<std::string, std::size_t>{{"own", 12},
                                                                {"plugin:window", 33},
                                                                {"plugin:menu", 22},
                                                                {"plugin:tray", 12},
                                                                {"plugin:app", 8},
                                                                {"plugin:path", 8},
                                                                {"plugin:image", 5},
                                                                {"plugin:event", 4},
                                                                {"plugin:webview", 4},
                                                                {"plugin:resources", 1}}));

  // "L" a grant for local pages, "R" one for the office origin.
  auto shape = [&](const std::string& key) {
    // The letters follow the stored order of the grants, so the comparison checks order as well as
    // number. "LLR" means two local grants followed by the remote one.
    std::string kinds;
    for (const Grant& grant : table.allowed().at(key)) {
      kinds += grant.remote_origin ? "R" : "L";
      EXPECT_EQ(grant.webview_labels.size(), 1U) << key;
      // EXPECT_EQ does not stop the test, so the guard is needed before element 0 is read.
      if (!grant.webview_labels.empty()) {
        EXPECT_EQ(grant.webview_labels[0].text(), "main") << key;
      }
      EXPECT_TRUE(grant.window_labels.empty()) << key;
      if (grant.remote_origin) {
        EXPECT_EQ(grant.remote_origin->text(), "http://127.0.0.1:*/*") << key;
      }
    }
    return kinds;
  };
  for (const std::string& command : own_commands) EXPECT_EQ(shape(command), "LR") << command;
  for (const std::string& operation : office_window_operations) {
    // These two operations are granted to local pages twice, once through the default set and once
    // along with the office commands.
    const bool also_default = operation == "internal_toggle_maximize" || operation == "is_maximized";
    EXPECT_EQ(shape("plugin:window|" + operation), also_default ? "LLR" : "LR") << operation;
  }
  for (const std::string& key : local_only_keys()) EXPECT_EQ(shape(key), "L") << key;
  EXPECT_EQ(local_only_keys().size(), 90U);
}

// Which keys a case calls.
enum class Keys { office, local_only, all_granted, closed_services, one };

// Which pages call: the office at various addresses, pages of other origins
// that resemble it, or the program's local pages.
enum class Pages { office, foreign, local };

std::vector<std::optional<std::string>> addresses_of(Pages pages) {
  switch (pages) {
    case Pages::office:
      return {"http://127.0.0.1:3000/", "http://127.0.0.1/",
              "http://127.0.0.1:65535/projects/7/board?view=list&x=1#card-3", "http://127.0.0.1:8080/?#"};
    case Pages::foreign:
      // Each address departs from the office's in one respect: a host name in place of the number,
      // a neighbouring address, another scheme, the IPv6 loopback, and a domain that merely begins
      // with the office's address.
      return {"http://localhost:3000/", "http://127.0.0.2:3000/", "https://127.0.0.1:3000/", "http://[::1]:3000/",
              "http://127.0.0.1.example.com:3000/"};
    case Pages::local:
      break;
  }
  // A local page has no address. The single empty entry still makes the caller's loop run once.
  return {std::nullopt};
}

// The key argument is read for Keys::one alone. The other choices pass a null pointer, which must
// not reach the last line, where a string is built from it.
std::vector<std::string> keys_of(Keys keys, const char* key) {
  switch (keys) {
    case Keys::office:
      return office_keys();
    case Keys::local_only:
      return local_only_keys();
    case Keys::all_granted:
      return granted_keys();
    case Keys::closed_services:
      return closed_service_keys();
    case Keys::one:
      break;
  }
  return {key};
}

TEST(AclAdmission, FollowsTheGrantTable) {
  struct Case {
    const char* what;
    Pages pages;
    Keys keys;
    const char* key;  // for Keys::one
    const char* webview;
    const char* window;
    bool admitted;
    // Zero cannot stand for an expected count here, but nothing is lost by that: for refused calls
    // the test requires a count of zero in any case.
    std::size_t matched = 0;  // checked when not 0
  };
  // Each row is run for every address of its pages combined with every key it names. The first row
  // alone makes 4 × 19 = 76 checks, and the one with all granted keys from foreign origins makes 5
  // × 109 = 545.
  const Case cases[] = {
      {"office: its commands", Pages::office, Keys::office, nullptr, "main", "main", true},
      {"office: the local defaults", Pages::office, Keys::local_only, nullptr, "main", "main", false},
      {"office: app version", Pages::office, Keys::one, "plugin:app|version", "main", "main", false},
      {"office: set title", Pages::office, Keys::one, "plugin:window|set_title", "main", "main", false},
      {"office: closed services", Pages::office, Keys::closed_services, nullptr, "main", "main", false},
      {"office: the remote grant only", Pages::office, Keys::one, "plugin:window|is_maximized", "main", "main", true,
       1},
      {"office: unknown command", Pages::office, Keys::one, "browser_explode", "main", "main", false},
      {"office: own command in other case", Pages::office, Keys::one, "Browser_Show", "main", "main", false},
      {"office in a tab", Pages::office, Keys::all_granted, nullptr, "pv-1-0", "main", false},
      {"office in a popup", Pages::office, Keys::all_granted, nullptr, "popup-0", "popup-0", false},
      {"foreign origin", Pages::foreign, Keys::all_granted, nullptr, "main", "main", false},
      {"foreign origin: closed services", Pages::foreign, Keys::closed_services, nullptr, "main", "main", false},
      {"splash: everything granted", Pages::local, Keys::all_granted, nullptr, "main", "main", true},
      {"splash: set title", Pages::local, Keys::one, "plugin:window|set_title", "main", "main", false},
      {"splash: closed services", Pages::local, Keys::closed_services, nullptr, "main", "main", false},
      {"splash: both local grants", Pages::local, Keys::one, "plugin:window|is_maximized", "main", "main", true, 2},
      {"splash: one local grant", Pages::local, Keys::one, "plugin:app|version", "main", "main", true, 1},
      {"splash: unknown command", Pages::local, Keys::one, "browser_explode", "main", "main", false},
      {"local page in a tab", Pages::local, Keys::all_granted, nullptr, "pv-1-0", "main", false},
      {"local page in a popup", Pages::local, Keys::all_granted, nullptr, "popup-3", "popup-3", false},
      {"web view label is not a window label", Pages::local, Keys::office, nullptr, "main-2", "main", false},
  };
  const GrantTable& table = built_in().grants;
  for (const Case& c : cases) {
    const std::vector<std::string> keys = keys_of(c.keys, c.key);
    // With an empty list of keys the loops would check nothing and the row would seem to pass.
    ASSERT_FALSE(keys.empty()) << c.what;
    for (const std::optional<std::string>& address : addresses_of(c.pages)) {
      std::optional<Url> url;
      if (address) {
        auto parsed = parse_url(*address);
        ASSERT_TRUE(parsed) << *address;
        url = std::move(*parsed);
      }
      // An address makes the caller remote, and its absence makes it local. The two never share a
      // grant: the same key matches one grant from the office and two from a local page.
      const PageOrigin origin = url ? PageOrigin::remote(*url) : PageOrigin::local();
      for (const std::string& key : keys) {
        const Admission admission = check_admission(table, key, c.webview, c.window, origin);
        const std::string context = std::string(c.what) + ", " + key + ", from " + address.value_or("a local page");
        EXPECT_EQ(admission.is_admitted(), c.admitted) << context;
        if (!c.admitted) {
          EXPECT_EQ(admission.matched_count(), 0U) << context;
        }
        if (c.matched != 0) {
          EXPECT_EQ(admission.matched_count(), c.matched) << context;
        }
        if (admission.is_admitted()) {
          EXPECT_EQ(admission.matched_grants().size(), admission.matched_count()) << context;
        }
      }
    }
  }
}

TEST(AclAdmission, MatchedGrantsAreTheOnesOfTheCallersContext) {
  auto office = parse_url("http://127.0.0.1:3000/");
  ASSERT_TRUE(office);
  const GrantTable& table = built_in().grants;
  const auto from_office =
      check_admission(table, "plugin:window|is_maximized", "main", "main", PageOrigin::remote(*office))
          .matched_grants();
  ASSERT_EQ(from_office.size(), 1U);
  // The stored order is local, local, remote, so the office's grant is at index 2. Comparing
  // addresses shows that the result points into the table and holds no copies, so the table must
  // outlive it.
  EXPECT_EQ(from_office[0], &table.allowed().at("plugin:window|is_maximized")[2]);
  const auto from_splash =
      check_admission(table, "plugin:window|is_maximized", "main", "main", PageOrigin::local()).matched_grants();
  ASSERT_EQ(from_splash.size(), 2U);
  EXPECT_FALSE(from_splash[0]->remote_origin);
  EXPECT_FALSE(from_splash[1]->remote_origin);
}

TEST(AclAdmission, RefusalTextNamesTheCommand) {
  // The text carries the full key, with the plugin prefix where there is one. It is compared
  // exactly, so a change of wording shows up here.
  EXPECT_EQ(refusal_text("plugin:app|version"), "Command plugin:app|version not allowed by ACL");
  EXPECT_EQ(refusal_text("browser_explode"), "Command browser_explode not allowed by ACL");
}

// A small table with a denial, which the built-in capabilities never make.
TEST(AclAdmission, DenialOverridesGrantsForItsOriginsWhateverTheLabels) {
  static constexpr std::string_view main_view[] = {"main"};
  static constexpr std::string_view any_view[] = {"*"};
  static constexpr std::string_view office[] = {"http://127.0.0.1:*/*"};
  static constexpr std::string_view allow[] = {"allow-browser-show", "allow-browser-hide"};
  static constexpr std::string_view deny[] = {"deny-browser-show"};
  // The first capability grants show and hide to local pages and to the office; the second denies
  // show to the office alone. Each check below changes one thing, either the labels, the command
  // or the origin.
  const Capability capabilities[] = {
      {.identifier = "grants",
       .webview_labels = main_view,
       .local_pages = true,
       .remote_origins = office,
       .permissions = allow},
      // Labels that no caller has: a denial still applies to every caller of its origins.
      {.identifier = "denial", .window_labels = any_view, .remote_origins = office, .permissions = deny},
  };
  auto table = resolve_capabilities(built_in().manifests, capabilities);
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(table->denied().size(), 1U);
  auto page = parse_url("http://127.0.0.1:3000/");
  ASSERT_TRUE(page);
  // A grant matches this call as well, so the refusal shows that the denial takes precedence over
  // it.
  EXPECT_FALSE(check_admission(*table, "browser_show", "main", "main", PageOrigin::remote(*page)).is_admitted());
  EXPECT_FALSE(check_admission(*table, "browser_show", "tab", "other", PageOrigin::remote(*page)).is_admitted());
  // A denial covers its own command only, so hide stays open to the very page that is refused
  // show.
  EXPECT_TRUE(check_admission(*table, "browser_hide", "main", "main", PageOrigin::remote(*page)).is_admitted());
  // The denial names remote pages only; local ones keep their grant.
  EXPECT_TRUE(check_admission(*table, "browser_show", "main", "main", PageOrigin::local()).is_admitted());
}

TEST(AclAdmission, OwnCommandsGoUncheckedOnlyWithoutAnOwnManifest) {
  // This table belongs to the test, so erasing from it leaves the shared one from built_in() as it
  // was.
  ManifestTable manifests = built_in_manifests();
  manifests.erase(std::string(own_manifest_key));
  // Only the first capability is used. The second grants the own commands, whose permissions went
  // with the erased manifest, and a permission that cannot be found makes the whole resolution
  // fail.
  const std::span<const Capability> local_defaults = built_in_capabilities().first(1);
  auto table = resolve_capabilities(manifests, local_defaults);
  ASSERT_TRUE(table) << table.error();
  EXPECT_FALSE(table->has_own_manifest());
  auto office = parse_url("http://127.0.0.1:3000/");
  ASSERT_TRUE(office);
  // Neither label appears in a grant and the page is remote, yet the call is admitted with no
  // grant matched. Being admitted therefore does not imply that there is a matched grant to look
  // at.
  const Admission own = check_admission(*table, "browser_show", "pv-0-0", "x", PageOrigin::remote(*office));
  EXPECT_TRUE(own.is_admitted());
  EXPECT_EQ(own.matched_count(), 0U);
  // Plugin commands are still checked without the own manifest. Closing the window is refused
  // because the first capability does not grant it, while the app version is in its default set.
  EXPECT_FALSE(check_admission(*table, "plugin:window|close", "main", "main", PageOrigin::local()).is_admitted());
  EXPECT_TRUE(check_admission(*table, "plugin:app|version", "main", "main", PageOrigin::local()).is_admitted());
}

// The order of the capabilities fixes the order of the grants under a key, which the "LLR" shape
// and the index 2 used above depend on.
TEST(AclCapabilities, ResolveInOrderLocalDefaultsFirst) {
  const std::span<const Capability> capabilities = built_in_capabilities();
  ASSERT_EQ(capabilities.size(), 2U);
  EXPECT_EQ(capabilities[0].identifier, "local-defaults");
  EXPECT_EQ(capabilities[1].identifier, "office-commands");
  // A "core:" prefix is replaced by "plugin:", other manifests get "plugin:" put in front, and the
  // own manifest's commands keep their bare name.
  EXPECT_EQ(command_key("core:window", "close"), "plugin:window|close");
  EXPECT_EQ(command_key("window-state", "filename"), "plugin:window-state|filename");
  EXPECT_EQ(command_key("__app-acl__", "browser_show"), "browser_show");
}

TEST(AclCapabilities, BrokenDefinitionsDoNotResolve) {
  static constexpr std::string_view main_view[] = {"main"};
  static constexpr std::string_view bad_view[] = {"[main"};
  static constexpr std::string_view office[] = {"http://127.0.0.1:*/*"};
  static constexpr std::string_view bad_origin[] = {"http://127.0.0.1:(\\d+)/*"};
  static constexpr std::string_view show[] = {"allow-browser-show"};
  static constexpr std::string_view unknown_permission[] = {"allow-browser-explode"};
  static constexpr std::string_view unknown_manifest[] = {"core:clipboard:allow-read"};
  // A permission without a manifest name in front refers to the own manifest, and that one has no
  // default set.
  static constexpr std::string_view no_default_set[] = {"default"};
  struct Case {
    const char* what;
    Capability capability;
  };
  // Each case is sound except for one field, so that field must be what makes it fail. All use the
  // identifier "c", which the error text has to begin with.
  const Case cases[] = {
      {"bad label", {.identifier = "c", .webview_labels = bad_view, .local_pages = true, .permissions = show}},
      {"bad origin",
       {.identifier = "c", .webview_labels = main_view, .remote_origins = bad_origin, .permissions = show}},
      {"unknown permission",
       {.identifier = "c", .webview_labels = main_view, .remote_origins = office, .permissions = unknown_permission}},
      {"unknown manifest",
       {.identifier = "c", .webview_labels = main_view, .local_pages = true, .permissions = unknown_manifest}},
      {"own manifest has no default set",
       {.identifier = "c", .webview_labels = main_view, .local_pages = true, .permissions = no_default_set}},
  };
  for (const Case& c : cases) {
    auto table = resolve_capabilities(built_in().manifests, std::span(&c.capability, 1));
    ASSERT_FALSE(table) << c.what;
    EXPECT_TRUE(table.error().starts_with("capability c: ")) << table.error();
  }

  // Default sets that name each other.
  ManifestTable looping;
  // Expanding a:default leads to b:default and back again. Resolution has to end with an error
  // here and not follow the circle for ever.
  looping["a"] = Manifest{.key = "a", .default_set = DefaultSet{.entries = {"b:default"}}};
  looping["b"] = Manifest{.key = "b", .default_set = DefaultSet{.entries = {"a:default"}}};
  static constexpr std::string_view a_default[] = {"a:default"};
  const Capability loop{.identifier = "c", .webview_labels = main_view, .local_pages = true, .permissions = a_default};
  EXPECT_FALSE(resolve_capabilities(looping, std::span(&loop, 1)));
}

}  // namespace
}  // namespace sorv::acl
