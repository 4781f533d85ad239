#pragma once
// The grant table that the command bridge holds, and the check it makes on
// every call from a page before the call reaches the router.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/url.hpp"
#include "config/glob_pattern.hpp"
#include "config/url_pattern.hpp"

namespace sorv::acl {

// One capability's grant of one command.
struct Grant {
  // None: the program's local pages; otherwise remote pages whose address
  // matches the pattern.
  std::optional<UrlPattern> remote_origin;
  std::vector<GlobPattern> window_labels;
  std::vector<GlobPattern> webview_labels;
};

// Command key to its grants, in the order the capabilities made them.
using GrantMap = std::map<std::string, std::vector<Grant>, std::less<>>;

class GrantTable {
 public:
  // An admission remembers its matches as bits, one per grant of the command.
  static constexpr std::size_t most_grants_per_command = 64;

  // has_own_manifest: the program declares its own commands' permissions, so
  // they are checked like the platform's instead of being let through.
  explicit GrantTable(bool has_own_manifest) : has_own_manifest_(has_own_manifest) {}

  Status allow(std::string_view command_key, Grant grant);
  Status deny(std::string_view command_key, Grant grant);

  const GrantMap& allowed() const { return allowed_; }
  const GrantMap& denied() const { return denied_; }
  bool has_own_manifest() const { return has_own_manifest_; }

 private:
  GrantMap allowed_;
  GrantMap denied_;
  bool has_own_manifest_;
};

// Where the calling page comes from: the program's own scheme, or a remote
// address. A remote origin refers to the caller's parsed address, which must
// outlive the check.
class PageOrigin {
 public:
  static PageOrigin local() { return PageOrigin(nullptr); }
  static PageOrigin remote(const Url& address) { return PageOrigin(&address); }

  bool is_local() const { return address_ == nullptr; }
  // Only for a remote origin.
  const Url& address() const { return *address_; }

 private:
  explicit PageOrigin(const Url* address) : address_(address) {}
  const Url* address_;
};

// The outcome of one check: refused, or admitted with the grants that
// matched. Refers into the grant table, which outlives it.
class Admission {
 public:
  static Admission refused() { return Admission(nullptr, 0, false); }
  // An own command let through because the program declares no permissions
  // for its own commands: admitted, with no grant behind it.
  static Admission unchecked() { return Admission(nullptr, 0, true); }
  static Admission admitted(const std::vector<Grant>& candidates, std::uint64_t matched) {
    return Admission(&candidates, matched, true);
  }

  bool is_admitted() const { return admitted_; }
  std::size_t matched_count() const { return static_cast<std::size_t>(std::popcount(matched_)); }
  std::vector<const Grant*> matched_grants() const;

 private:
  Admission(const std::vector<Grant>* candidates, std::uint64_t matched, bool admitted)
      : candidates_(candidates), matched_(matched), admitted_(admitted) {}

  const std::vector<Grant>* candidates_;
  std::uint64_t matched_;
  bool admitted_;
};

// Whether a call of command_key from the web view webview_label, held by the
// window window_label, showing a page of origin, may go on to the router.
Admission check_admission(const GrantTable& table, std::string_view command_key, std::string_view webview_label,
                          std::string_view window_label, PageOrigin origin);

// What the page's promise is rejected with when the check refuses a call.
std::string refusal_text(std::string_view command_key);

}  // namespace sorv::acl
