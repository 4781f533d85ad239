/*
 * Stores grants by command key and decides from them whether a page's call may go on. GrantTable
 * fills two maps, one for allowing and one for denying, through the same capped insert.
 * check_admission asks the denials first, then lets own commands pass if the program has no
 * manifest for them, and otherwise needs at least one matching grant. An admitted result points
 * into the table, which must neither change nor go away while its matched grants are in use.
 */
#include "config/acl_admission.hpp"

#include <algorithm>

namespace sorv::acl {

namespace {

Status append_grant(GrantMap& map, std::string_view command_key, Grant grant) {
  auto entry = map.find(command_key);
  if (entry == map.end()) entry = map.emplace(std::string(command_key), std::vector<Grant>()).first;
  // Admission keeps one bit per grant in a 64-bit mask, so a 65th grant is an error and not a
  // silent loss.
  if (entry->second.size() == GrantTable::most_grants_per_command) {
    return failure("too many grants for command " + std::string(command_key));
  }
  entry->second.push_back(std::move(grant));
  return {};
}

bool context_matches(const Grant& grant, PageOrigin origin) {
  if (!grant.remote_origin) return origin.is_local();
  // The locality test comes first because address() has nothing to refer to on a local page.
  return !origin.is_local() && grant.remote_origin->matches(origin.address());
}

// An empty list matches no label, so a grant without window labels depends on its webview labels
// alone.
bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const GlobPattern& p) { return p.matches(label); });
}

bool is_platform_command(std::string_view command_key) { return command_key.starts_with("plugin:"); }

}  // namespace

Status GrantTable::allow(std::string_view command_key, Grant grant) {
  return append_grant(allowed_, command_key, std::move(grant));
}

Status GrantTable::deny(std::string_view command_key, Grant grant) {
  return append_grant(denied_, command_key, std::move(grant));
}

std::vector<const Grant*> Admission::matched_grants() const {
  std::vector<const Grant*> grants;
  if (candidates_ == nullptr) return grants;
  for (std::size_t i = 0; i < candidates_->size(); ++i) {
    // Bit i stands for candidate i: a mask of 5 returns the grants at 0 and 2.
    if ((matched_ >> i) & 1U) grants.push_back(&(*candidates_)[i]);
  }
  return grants;
}

Admission check_admission(const GrantTable& table, std::string_view command_key, std::string_view webview_label,
                          std::string_view window_label, PageOrigin origin) {
  // A denial covers every page of its origins, whichever view calls.
  if (auto denied = table.denied().find(command_key); denied != table.denied().end()) {
    for (const Grant& grant : denied->second) {
      if (context_matches(grant, origin)) return Admission::refused();
    }
  }
  if (!table.has_own_manifest() && !is_platform_command(command_key)) return Admission::unchecked();

  // With the program's own manifest, an own command that no capability
  // grants, or that does not exist, is refused here like a platform one.
  const auto allowed = table.allowed().find(command_key);
  if (allowed == table.allowed().end()) return Admission::refused();
  std::uint64_t matched = 0;
  for (std::size_t i = 0; i < allowed->second.size(); ++i) {
    const Grant& grant = allowed->second[i];
    if (context_matches(grant, origin) &&
        (any_matches(grant.webview_labels, webview_label) || any_matches(grant.window_labels, window_label))) {
      // The one must be 64 bits wide before the shift, as i can reach 63.
      matched |= std::uint64_t{1} << i;
    }
  }
  if (matched == 0) return Admission::refused();
  return Admission::admitted(allowed->second, matched);
}

std::string refusal_text(std::string_view command_key) {
  return "Command " + std::string(command_key) + " not allowed by ACL";
}

}  // namespace sorv::acl
