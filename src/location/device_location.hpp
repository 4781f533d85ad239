#pragma once
// What one read of the device's position gives, and the record the office
// page is told of.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace sorv {

// Why a read gave no position. A problem is a view of one of these two
// constant texts, never a copy of it; as named arrays they have one address
// in the whole program, which a literal need not have.
inline constexpr char denied_text[] = "denied";            // access to the location refused
inline constexpr char unavailable_text[] = "unavailable";  // every other failure
inline constexpr std::string_view denied_problem{denied_text};
inline constexpr std::string_view unavailable_problem{unavailable_text};
using LocationProblem = std::string_view;

// A position as the platform gave it, not yet rounded, or a problem.
using LocationReading = std::expected<GeoPosition, LocationProblem>;

// One good read, as it is posted to the page.
struct DeviceLocation {
  std::string name;                   // posted only when not empty; the reader leaves it empty
  std::optional<std::string> detail;  // posted only when present; the reader leaves it absent
  double latitude = 0;                // degrees north, two decimals
  double longitude = 0;               // degrees east, two decimals
};

}  // namespace sorv
