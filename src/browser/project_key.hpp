#pragma once
// The names that tie a project's text to its tabs: the project key (also the
// name of the project's profile folder, so it must stay the same from run to
// run) and the label of each tab's web view.
#include <cstdint>
#include <string>
#include <string_view>

namespace sorv {

// The 64-bit FNV-1a hash of the text's bytes, as 16 lower-case hex digits.
// The text is hashed as it comes: no trimming, no case folding.
std::string project_key(std::string_view project);

// "pv-" + key + "-" + the tab number in decimal.
std::string tab_label(std::string_view key, std::uint32_t tab);

// Whether a web view label belongs to a browser tab (and not to window
// "main" or a popup).
bool is_tab_label(std::string_view label);

}  // namespace sorv
