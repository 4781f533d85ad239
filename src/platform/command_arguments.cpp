/*
 * Turns one entry of a call's JSON arguments into a typed C++ value, or into a failure whose text
 * names the key and the command. Each extractor looks its key up through one shared lookup,
 * settles the null case, then checks the JSON type before it converts. The required and optional
 * forms differ in what null means: a failure for the former, a successful empty optional for the
 * latter. Nothing is kept between calls.
 */
#include "platform/command_arguments.hpp"

#include <limits>

namespace sorv {

namespace {

// For key path and command open this gives: invalid args `path` for command `open`: command open
// missing required key path.
std::string missing_text(const CommandCall& call, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command + "`: command " + call.command +
         " missing required key " + std::string(key);
}

std::string invalid_text(const CommandCall& call, std::string_view key, std::string_view expected) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command + "`: expected " +
         std::string(expected);
}

// The value under key, or null when the key is absent (or the arguments are
// no object).
const nlohmann::json& value_of(const CommandCall& call, std::string_view key) {
  // Static because the function returns a reference, which must stay valid after the return;
  // otherwise the result points into call.arguments.
  static const nlohmann::json absent;
  if (!call.arguments.is_object()) return absent;
  auto found = call.arguments.find(key);
  return found == call.arguments.end() ? absent : *found;
}

Result<std::uint32_t> as_u32(const CommandCall& call, std::string_view key, const nlohmann::json& value) {
  // Only JSON integers qualify: 1.5 and 1e3 arrive as floating-point numbers.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    // The range check comes before this narrowing, which would turn 4294967296 into 0. Negative
    // numbers are stored as signed, so they fail the unsigned test.
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  return failure(invalid_text(call, key, "an integer from 0 to 4294967295"));
}

}  // namespace

Result<std::string> text_argument(const CommandCall& call, std::string_view key) {
  const auto& value = value_of(call, key);
  // An explicit null is reported as missing too, since the lookup gives null for both.
  if (value.is_null()) return failure(missing_text(call, key));
  if (!value.is_string()) return failure(invalid_text(call, key, "a string"));
  return value.get<std::string>();
}

Result<double> number_argument(const CommandCall& call, std::string_view key) {
  const auto& value = value_of(call, key);
  if (value.is_null()) return failure(missing_text(call, key));
  if (!value.is_number()) return failure(invalid_text(call, key, "a number"));
  // Integers pass as well; beyond 2^53 the conversion may round them.
  return value.get<double>();
}

Result<std::uint32_t> u32_argument(const CommandCall& call, std::string_view key) {
  const auto& value = value_of(call, key);
  if (value.is_null()) return failure(missing_text(call, key));
  return as_u32(call, key, value);
}

Result<std::optional<std::string>> optional_text_argument(const CommandCall& call, std::string_view key) {
  const auto& value = value_of(call, key);
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return failure(invalid_text(call, key, "a string"));
  return std::optional<std::string>(value.get<std::string>());
}

Result<std::optional<std::uint32_t>> optional_u32_argument(const CommandCall& call, std::string_view key) {
  const auto& value = value_of(call, key);
  if (value.is_null()) return std::optional<std::uint32_t>();
  auto number = as_u32(call, key, value);
  // The text already names key and command, so it is passed on unchanged.
  if (!number) return failure(number.error());
  return std::optional<std::uint32_t>(*number);
}

Result<std::optional<bool>> optional_bool_argument(const CommandCall& call, std::string_view key) {
  const auto& value = value_of(call, key);
  if (value.is_null()) return std::optional<bool>();
  // No conversion takes place: 0, 1 and the string "true" are refused.
  if (!value.is_boolean()) return failure(invalid_text(call, key, "a boolean"));
  return std::optional<bool>(value.get<bool>());
}

std::string command_not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string state_not_managed_text(std::string_view command) {
  return "state not managed for command " + std::string(command);
}

}  // namespace sorv
