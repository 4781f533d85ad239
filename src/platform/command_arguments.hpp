#pragma once
// The bridge's argument extraction: one argument of a call by its key and
// type, or the bridge's error naming the key and the command.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/bridge.hpp"

namespace sorv {

Result<std::string> text_argument(const CommandCall& call, std::string_view key);
Result<double> number_argument(const CommandCall& call, std::string_view key);
Result<std::uint32_t> u32_argument(const CommandCall& call, std::string_view key);
// Absent and null both count as absent.
Result<std::optional<std::string>> optional_text_argument(const CommandCall& call, std::string_view key);
Result<std::optional<std::uint32_t>> optional_u32_argument(const CommandCall& call, std::string_view key);
Result<std::optional<bool>> optional_bool_argument(const CommandCall& call, std::string_view key);

// The bridge's rejection of a call that no handler took.
std::string command_not_found_text(std::string_view command);
// The bridge's rejection of a call whose state was never registered.
std::string state_not_managed_text(std::string_view command);

}  // namespace sorv
