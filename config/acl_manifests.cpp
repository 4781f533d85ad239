/*
 * Turns constant lists of command names into the permission manifests. `built_in_manifests` walks
 * the rows of `manifest_sources`, and `build_manifest` makes one manifest from each, calling
 * `add_command` for every command in the row's two lists. Default commands also become entries of
 * the default set. Those entries and the permissions' map keys are both spelled by
 * `permission_identifier`, which is what makes an entry find its permission. References to other
 * manifests are copied as text and not looked up here.
 */
#include "config/acl_manifests.hpp"

#include <span>

namespace sorv::acl {

namespace {

// One manifest as written down: every command gets an allow and a deny
// permission; the default set lists the allow permissions of the default
// commands, after any entries that name other manifests' sets.
struct ManifestSource {
  // The part before the last colon in a reference: "core:app:default" names the set of the row
  // with key "core:app".
  std::string_view key;
  // When false, `build_manifest` makes no set and ignores `default_references`, but commands in
  // either list still get their permissions.
  bool has_default_set;
  std::span<const std::string_view> default_references;
  // Each of these yields a permission pair and also an "allow-" entry in the set.
  std::span<const std::string_view> default_commands;
  // These yield the permission pair only, so granting the default set does not reach them; a
  // capability has to name their allow permission itself.
  std::span<const std::string_view> other_commands;
};

// clang-format off
// Per service, the commands whose allow permission the default set lists
// (`_default`, in the set's order) and the rest (`_other`).
constexpr std::string_view own_commands[] = {
    "browser_bounds", "browser_close_tab", "browser_cookies", "browser_forget", "browser_go", "browser_hide",
    "browser_show", "browser_snapshot", "browser_tabs", "update_check", "update_restart", "update_state",
};

// What local pages get in one grant: the default sets of the core services.
constexpr std::string_view core_default_references[] = {
    "core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default",
};

// The names keep their underscores here; "runtime_version" appears in the default set as
// "allow-runtime-version".
constexpr std::string_view app_default[] = {
    "version", "name", "identifier", "runtime_version", "default_window_icon", "locale", "bundle_type",
    "data_store_identifiers",
};
// Outside the default set: a capability that needs "exit_app" lists "core:app:allow-exit-app"
// besides "core:app:default".
constexpr std::string_view app_other[] = {
    "show_app", "hide_app", "set_app_theme", "set_dock_visibility", "set_activation_policy", "remove_data_store",
    "exit_app", "restart_app",
};

// With no second list beside it, the default set covers the whole manifest: four commands give
// eight permissions and four set entries.
constexpr std::string_view event_default[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::string_view image_default[] = {"new_image", "from_bytes", "from_path", "rgba", "size"};

// "set_icon" also stands in the tray and window lists. The three do not clash, because each
// manifest has its own permission map and references carry the manifest's key.
constexpr std::string_view menu_default[] = {
    "new_menu", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "clear",
    "create_default", "set_as_app_menu", "set_as_window_menu", "set_as_help_menu", "text", "set_text", "is_enabled",
    "set_enabled", "set_accelerator", "is_checked", "set_checked", "set_icon",
};

constexpr std::string_view path_default[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
};

// This "close" belongs to "core:resources" alone; granting its default set does not allow the
// window command of the same name.
constexpr std::string_view resources_default[] = {"close"};

constexpr std::string_view tray_default[] = {
    "new_tray", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click", "tray_rect",
};

constexpr std::string_view webview_default[] = {
    "get_all_webviews", "webview_position", "webview_size", "is_devtools_open",
};
// "open_devtools" and "close_devtools" stand here while "is_devtools_open" is a default, so the
// default set lets a page ask for the state but not change it.
constexpr std::string_view webview_other[] = {
    "create_webview", "create_webview_window", "close_webview", "show_webview", "hide_webview", "set_webview_focus",
    "set_webview_position", "set_webview_size", "set_webview_zoom", "set_webview_background_color", "reparent",
    "clear_browsing_data", "open_devtools", "close_devtools",
};

// The queries a local page may make of any window, and the platform's second
// maximize-or-restore variant.
constexpr std::string_view window_default[] = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable", "is_maximizable",
    "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top", "is_on_all_workspaces",
    "title", "theme", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
    "cursor_position", "internal_toggle_maximize", "is_menu_visible",
};
// Moving a name from here to `window_default` grants it wherever "core:window:default" or
// "core:default" is granted, since the latter includes the former.
constexpr std::string_view window_other[] = {
    "create", "close", "destroy", "minimize", "unminimize", "maximize", "unmaximize", "toggle_maximize", "show",
    "hide", "center", "set_focus", "set_focusable", "set_title", "set_size", "set_min_size", "set_max_size",
    "set_size_constraints", "set_position", "set_fullscreen", "set_resizable", "set_maximizable", "set_minimizable",
    "set_closable", "set_enabled", "set_decorations", "set_shadow", "set_effects", "set_always_on_top",
    "set_always_on_bottom", "set_visible_on_all_workspaces", "set_skip_taskbar", "set_content_protected",
    "set_icon", "set_overlay_icon", "set_badge_count", "set_badge_label", "set_progress_bar", "set_title_bar_style",
    "set_theme", "set_background_color", "set_cursor_grab", "set_cursor_visible", "set_cursor_icon",
    "set_cursor_position", "set_ignore_cursor_events", "start_dragging", "start_resize_dragging",
    "request_user_attention", "show_menu", "hide_menu",
};

// "core:default" does not refer to this manifest or to the ones below it, so each needs its own
// entry in a capability, such as "dialog:default".
constexpr std::string_view dialog_default[] = {"open", "save", "message"};
constexpr std::string_view dialog_other[] = {"ask", "confirm"};

constexpr std::string_view notification_default[] = {
    "is_permission_granted", "request_permission", "notify", "register_action_types", "register_listener", "cancel",
    "cancel_all", "get_pending", "get_active", "remove_active", "check_permissions", "permission_state", "show",
    "batch", "list_channels", "create_channel", "delete_channel",
};

constexpr std::string_view shell_default[] = {"open"};
// Kept out of "shell:default", which therefore allows "open" and nothing else.
constexpr std::string_view shell_other[] = {"execute", "spawn", "stdin_write", "kill"};

constexpr std::string_view updater_default[] = {"check", "download", "install", "download_and_install"};

constexpr std::string_view window_state_default[] = {"save_window_state", "restore_state", "filename"};
// clang-format on

constexpr ManifestSource manifest_sources[] = {
    {.key = own_manifest_key, .has_default_set = false, .other_commands = own_commands},
    {.key = "core", .has_default_set = true, .default_references = core_default_references},
    {.key = "core:app", .has_default_set = true, .default_commands = app_default, .other_commands = app_other},
    {.key = "core:event", .has_default_set = true, .default_commands = event_default},
    {.key = "core:image", .has_default_set = true, .default_commands = image_default},
    {.key = "core:menu", .has_default_set = true, .default_commands = menu_default},
    {.key = "core:path", .has_default_set = true, .default_commands = path_default},
    {.key = "core:resources", .has_default_set = true, .default_commands = resources_default},
    {.key = "core:tray", .has_default_set = true, .default_commands = tray_default},
    {.key = "core:webview", .has_default_set = true, .default_commands = webview_default,
     .other_commands = webview_other},
    {.key = "core:window", .has_default_set = true, .default_commands = window_default, .other_commands = window_other},
    {.key = "dialog", .has_default_set = true, .default_commands = dialog_default, .other_commands = dialog_other},
    {.key = "notification", .has_default_set = true, .default_commands = notification_default},
    {.key = "shell", .has_default_set = true, .default_commands = shell_default, .other_commands = shell_other},
    {.key = "updater", .has_default_set = true, .default_commands = updater_default},
    {.key = "window-state", .has_default_set = true, .default_commands = window_state_default},
};

// Adds the pair of permissions for one command. The identifier is hyphenated but the command
// inside keeps its own spelling: "emit_to" gives "allow-emit-to", which allows "emit_to".
// `emplace` keeps an existing entry, so a command listed twice in a manifest adds nothing the
// second time, and two names that differ only in "_" and "-" would share the first one's
// permissions.
void add_command(Manifest& manifest, std::string_view command) {
  const std::string allow = permission_identifier("allow-", command);
  const std::string deny = permission_identifier("deny-", command);
  manifest.permissions.emplace(allow, Permission{.identifier = allow, .allowed_commands = {std::string(command)}});
  manifest.permissions.emplace(deny, Permission{.identifier = deny, .denied_commands = {std::string(command)}});
}

// Builds the manifest of one row. The "core" row has references and no commands, so its manifest
// is a default set of nine entries with an empty permission map.
Manifest build_manifest(const ManifestSource& source) {
  Manifest manifest{.key = std::string(source.key)};
  if (source.has_default_set) {
    // The new set already carries the identifier "default" from its member initializer; the
    // reference points into `manifest`, so the entries below land there directly.
    DefaultSet& set = manifest.default_set.emplace();
    for (std::string_view reference : source.default_references) set.entries.emplace_back(reference);
    for (std::string_view command : source.default_commands) {
      set.entries.push_back(permission_identifier("allow-", command));
    }
  }
  // Done outside the branch above because a manifest without a default set needs its permissions
  // too, and inside one with a set each "allow-" entry needs the permission it names.
  for (std::string_view command : source.default_commands) add_command(manifest, command);
  for (std::string_view command : source.other_commands) add_command(manifest, command);
  return manifest;
}

}  // namespace

// The prefix is copied unchanged and has to bring its own closing hyphen: "allow-" with
// "get_by_id" gives "allow-get-by-id".
std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier(prefix);
  for (char c : command) identifier += c == '_' ? '-' : c;
  return identifier;
}

ManifestTable built_in_manifests() {
  ManifestTable table;
  // Keys in `manifest_sources` have to be unique, as `emplace` would drop a second row with the
  // same key. The map orders manifests by key, so the order of the rows does not matter.
  for (const ManifestSource& source : manifest_sources) table.emplace(source.key, build_manifest(source));
  return table;
}

}  // namespace sorv::acl
