#pragma once
// Dates as update manifests write them: RFC 3339 date-times, such as
// "2024-05-01T12:30:00Z" or "2024-05-01T14:30:00.5+02:00".
#include <string_view>

#include "common/result.hpp"

namespace sorv::updater {

// Succeeds exactly when text is one RFC 3339 date-time and nothing more: the
// "T" and "Z" in either case, a fraction of any length, a leap second, and
// days that exist in their month.
Status check_rfc3339_date_time(std::string_view text);

}  // namespace sorv::updater
